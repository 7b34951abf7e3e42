// Which journey the flow is on and the rail of steps it shows for it.

/** @typedef {import('./flow-state.js').FlowState} FlowState */
/** @typedef {import('./flow-state.js').Phase} Phase */
/** @typedef {import('../shell/blocks.js').RailState} RailState */

/**
 * @typedef {object} RailModel
 * @property {string} titleKey
 * @property {{ key: string, state: RailState }[]} steps
 */

/**
 * @param {Pick<FlowState, 'phase' | 'error'>} s
 * @returns {'configure' | 'remove' | 'uninstall'}
 */
export function journeyOf(s) {
  if (s.phase === 'removing' || s.phase === 'removed' || (s.phase === 'error' && s.error?.step === 'remove')) return 'remove';
  if (s.phase === 'uninstalling' || s.phase === 'uninstalled' || (s.phase === 'error' && s.error?.step === 'uninstall')) {
    return 'uninstall';
  }
  return 'configure';
}

const CONFIGURE_STEPS = ['check', 'install', 'configure', 'test'];

/**
 * The current position on the configure rail; 4 means every step is done.
 * @param {Pick<FlowState, 'phase' | 'error'>} s
 * @param {boolean} keyVerified
 */
export function configureRailIndex(s, keyVerified) {
  switch (s.phase) {
    case 'checking':
      return 0;
    case 'missing':
    case 'installing':
      return 1;
    case 'ready':
    case 'other':
    case 'other_key':
    case 'incomplete':
    case 'configuring':
      return 2;
    case 'testing':
    case 'trial_ended':
      return 3;
    case 'configured':
    case 'open_error':
      return keyVerified ? 4 : 3;
    case 'done':
    case 'untested':
      return 4;
    case 'error':
      return Math.max(0, CONFIGURE_STEPS.indexOf(s.error?.step ?? ''));
    default:
      return 0;
  }
}

/**
 * @param {number} at
 * @param {number} index
 * @returns {RailState}
 */
function byIndex(at, index) {
  if (at < index) return 'done';
  return at === index ? 'current' : 'todo';
}

/**
 * @param {Pick<FlowState, 'phase' | 'error' | 'installSkipped' | 'railIndex'>} s
 * @param {boolean} keyVerified
 * @returns {RailModel}
 */
export function railModel(s, keyVerified) {
  const journey = journeyOf(s);
  if (journey === 'configure') {
    const index = configureRailIndex(s, keyVerified);
    const installShown = s.phase === 'installing' || (s.phase === 'error' && s.error?.step === 'install');
    return {
      titleKey: 'flow.rail',
      steps: CONFIGURE_STEPS.map((step, at) => ({
        key: `flow.step.${step}`,
        state: step === 'install' && s.installSkipped && !installShown ? 'skipped' : byIndex(at, index),
      })),
    };
  }
  const finished = s.phase === 'removed' || s.phase === 'uninstalled';
  const keys =
    journey === 'remove'
      ? ['remove.rail.backup', 'remove.rail.remove', 'remove.rail.verify']
      : ['uninstall.rail.remove', 'uninstall.rail.uninstall', 'uninstall.rail.verify'];
  return {
    titleKey: journey === 'remove' ? 'remove.rail.label' : 'uninstall.rail.label',
    steps: keys.map((key, at) => ({ key, state: finished ? 'done' : byIndex(at, s.railIndex) })),
  };
}
