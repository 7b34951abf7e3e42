export function invoke(command: string, args?: Record<string, unknown>): Promise<any>;
export function listen(event: string, handler: (payload: any) => void): () => void;
export function openUrl(address: string): Promise<void>;
export function appVersion(): Promise<string>;
