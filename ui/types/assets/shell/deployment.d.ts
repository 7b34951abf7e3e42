// The module generated at build time from the deployment values (ui/deployment.js.in).
export const deployment: Readonly<import('../../../assets/shell/brand.js').PageDeployment>;
