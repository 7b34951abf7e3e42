// The `ToolFlow` controller: runs the commands of one target's screen in order, keeps the page
// busy while they run, follows their progress and tells its view what to repaint. Once disposed
// it stops its timer and progress subscription and ignores every late answer.
import { adoptDiskKey, checkDiskKey, checkStoredKey, sendAccountEvent } from '../model/key-checks.js';
import { diskKeyDue } from '../model/account-state.js';
import { detectTargetOrFail, openTarget } from '../model/detection.js';
import { PROGRESS_EVENT, UiTimings } from '../shell/constants.js';
import { errorWords, failureText, normalizeError, progressWords } from '../shell/errors.js';
import { diskKeyJudged, keyAccess } from '../shell/state.js';
import { advance, initialFlowState, paintNeeded, readReport, retryAction, testOutcome } from './flow-state.js';

/** @typedef {import('../shell/context.js').PageContext} PageContext */
/** @typedef {import('./flow-state.js').FlowState} FlowState */
/** @typedef {import('./flow-state.js').FlowEvent} FlowEvent */
/** @typedef {import('./flow-state.js').FlowStep} FlowStep */

/**
 * What the controller needs from its screen.
 * @typedef {object} FlowHooks
 * @property {(paint: 'progress' | 'elapsed' | 'full') => void} paint
 * @property {(ids: string[]) => Promise<import('../shell/errors.js').Warning[]>} askRestart the restart question; yields warnings
 * @property {(key: string) => string} text a catalogue text without parameters
 */

/** A step failed: carries the step so that one handler can record it. */
class StepFailure {
  /**
   * @param {FlowStep} step
   * @param {unknown} cause
   */
  constructor(step, cause) {
    this.step = step;
    this.cause = cause;
  }
}

/**
 * Runs a command for a step; a rejection becomes a failure of that step.
 * @template T
 * @param {FlowStep} step
 * @param {() => Promise<T>} run
 * @returns {Promise<T>}
 */
async function asStep(step, run) {
  try {
    return await run();
  } catch (cause) {
    throw cause instanceof StepFailure ? cause : new StepFailure(step, cause);
  }
}

export class ToolFlow {
  /**
   * @param {PageContext} ctx
   * @param {string} id
   * @param {'open_error' | undefined} panel
   * @param {FlowHooks} hooks
   */
  constructor(ctx, id, panel, hooks) {
    this.ctx = ctx;
    this.id = id;
    this.hooks = hooks;
    /** @type {FlowState} */
    this.state = initialFlowState(id, panel);
    this.disposed = false;
    /** @type {number} which timer is running; bumping it stops the old one */
    this.timerGeneration = 0;
    /** @type {(() => void) | null} */
    this.unsubscribe = null;
    /** @type {symbol | null} the operation that set the page's busy flag, the only one to clear it */
    this.busyHolder = null;
  }

  /** @param {FlowEvent} event */
  dispatch(event) {
    if (this.disposed) return;
    const before = this.state;
    this.state = advance(before, event);
    const paint = paintNeeded(before, this.state);
    if (paint !== 'none') this.hooks.paint(paint);
  }

  /**
   * Sets the page's busy flag for one operation; refused while anything else holds it. The pane
   * is drawn again so that its buttons follow the flag even when no phase changes.
   * @param {symbol} holder
   */
  takeBusy(holder) {
    if (this.disposed) return false;
    if (this.busyHolder === holder) return true;
    if (this.ctx.store.state.busy) return false;
    this.busyHolder = holder;
    this.ctx.store.set({ busy: true });
    this.hooks.paint('full');
    return true;
  }

  /**
   * Clears the busy flag, but only for the operation that set it.
   * @param {symbol | null} holder
   */
  releaseBusy(holder) {
    if (this.disposed || holder === null || this.busyHolder !== holder) return;
    this.busyHolder = null;
    this.ctx.store.set({ busy: false });
    this.hooks.paint('full');
  }

  dispose() {
    if (this.disposed) return;
    this.stopTimer();
    this.stopProgress();
    // Nothing should navigate away mid-operation, but if something does the page must not stay locked.
    if (this.busyHolder !== null) this.ctx.store.set({ busy: false });
    this.busyHolder = null;
    this.disposed = true;
  }

  startTimer() {
    const generation = ++this.timerGeneration;
    const tick = () => {
      if (this.disposed || generation !== this.timerGeneration) return;
      this.dispatch({ type: 'tick' });
      this.ctx.setTimer(tick, UiTimings.elapsedTickMs);
    };
    this.ctx.setTimer(tick, UiTimings.elapsedTickMs);
  }

  stopTimer() {
    this.timerGeneration += 1;
  }

  /**
   * Runs a command while following its progress events, and only for that long.
   * @template T
   * @param {() => Promise<T>} run
   * @returns {Promise<T>}
   */
  async withProgress(run) {
    const unsubscribe = await this.ctx.services.listen(PROGRESS_EVENT, (/** @type {any} */ event) => {
      this.dispatch({
        type: 'progress',
        target: String(event?.target ?? ''),
        step: String(event?.step ?? ''),
        message: progressWords(event),
        elapsed: typeof event?.elapsed_secs === 'number' ? event.elapsed_secs : null,
      });
    });
    this.unsubscribe = unsubscribe;
    try {
      return await run();
    } finally {
      this.stopProgress();
    }
  }

  stopProgress() {
    const unsubscribe = this.unsubscribe;
    this.unsubscribe = null;
    unsubscribe?.();
  }

  /**
   * Records a failed step: logged, shown in the error pane, the page free again when the failed
   * operation held it.
   * @param {unknown} failure
   * @param {FlowStep} fallbackStep
   * @param {symbol | null} holder
   */
  fail(failure, fallbackStep, holder) {
    const step = failure instanceof StepFailure ? failure.step : fallbackStep;
    const cause = failure instanceof StepFailure ? failure.cause : failure;
    this.stopTimer();
    if (this.disposed) return;
    this.ctx.log(failureText.flowStep(step, this.id), cause);
    const error = normalizeError(cause);
    this.releaseBusy(holder);
    this.dispatch({
      type: 'failed',
      step,
      kind: error.kind,
      message: error.message,
      ...(error.code ? { code: error.code, params: error.params } : {}),
      leftovers: error.leftovers ?? [],
    });
  }

  /** @param {string} command @param {Record<string, unknown>} [args] */
  invoke(command, args = {}) {
    return this.ctx.services.invoke(command, { id: this.id, ...args });
  }

  /** Detects this target again and waits; a failure only shows on the cards. */
  async redetect() {
    try {
      await detectTargetOrFail(this.ctx, this.id, { silent: true });
    } catch {
      // Logged by the detection; the step that asked for it has already succeeded.
    }
  }

  /** The entry check, also behind "Verificar de novo" and the retry of a failed check. */
  async check() {
    this.dispatch({ type: 'check_started' });
    try {
      if (keyAccess(this.ctx.store.state.account) === 'pending') await checkStoredKey(this.ctx, { silent: true });
      if (this.disposed) return;
      const status = await detectTargetOrFail(this.ctx, this.id, { silent: false });
      if (this.disposed) return;
      const s = this.ctx.store.state;
      if (
        diskKeyJudged(status, keyAccess(s.account)) &&
        (this.ctx.diskChecks.has(this.id) || diskKeyDue(s.diskKey[this.id], s.disk[this.id].keyMasked, this.ctx.now()))
      ) {
        await checkDiskKey(this.ctx, this.id);
      }
      this.dispatch({ type: 'checked', status });
    } catch (failure) {
      this.fail(failure, 'check', null);
    }
  }

  /** Installs, then configures and tests without letting go of the page in between. */
  async install() {
    if (this.state.phase !== 'missing' && this.state.phase !== 'error') return;
    const holder = Symbol('install');
    if (!this.takeBusy(holder)) return;
    this.startTimer();
    this.dispatch({ type: 'install_started' });
    let answer;
    try {
      answer = await this.withProgress(() => this.invoke('install_target'));
    } catch (failure) {
      this.fail(failure, 'install', holder);
      return;
    }
    this.stopTimer();
    if (this.disposed) return;
    const status = String(answer?.status ?? '');
    this.dispatch({ type: 'installed', status });
    if (status === 'opened_page') {
      this.releaseBusy(holder);
      return;
    }
    await this.configure(holder);
  }

  /**
   * Writes the configuration, answers the restart question, then tests the key afresh.
   * @param {symbol} [holder] the installation's hold on the page, when it runs on from there
   */
  async configure(holder = Symbol('configure')) {
    if (!this.takeBusy(holder)) return;
    this.dispatch({ type: 'configure_started' });
    if (this.state.phase !== 'configuring') return this.releaseBusy(holder);
    try {
      const report = readReport(await asStep('configure', () => this.invoke('configure_target')));
      if (this.disposed) return;
      this.dispatch({ type: 'configured', report });
      await this.answerRestart(report.restart_required);
    } catch (failure) {
      this.fail(failure, 'configure', holder);
      return;
    }
    if (this.disposed) return;
    await this.test(true, holder);
  }

  /** @param {boolean} required */
  async answerRestart(required) {
    if (!required) return;
    const warnings = await this.hooks.askRestart([this.id]);
    this.dispatch({ type: 'warnings_added', warnings });
  }

  /**
   * Tests the key against the gateway: fresh after configuring, not fresh when the user asks.
   * @param {boolean} fresh
   * @param {symbol} [holder] the configuration's hold on the page, when it runs on from there
   */
  async test(fresh, holder = Symbol('test')) {
    if (!this.takeBusy(holder)) return;
    this.dispatch({ type: 'test_started', fresh });
    if (this.state.phase !== 'testing') return this.releaseBusy(holder);
    let answer;
    try {
      answer = await this.invoke('probe_key', { fresh });
    } catch (failure) {
      this.fail(failure, 'test', holder);
      return;
    }
    if (this.disposed) return;
    this.releaseBusy(holder);
    await this.redetect();
    if (this.disposed) return;
    const outcome = testOutcome(answer?.verdict);
    const at = this.ctx.now();
    if (outcome === 'rejected') {
      sendAccountEvent(this.ctx, { type: 'probe_outcome', outcome: 'rejected', at });
      this.ctx.log(failureText.flowStep('test', this.id), { kind: 'key_rejected' });
      this.dispatch({
        type: 'failed',
        step: 'test',
        kind: 'key_rejected',
        // Kept by its key as well, so that it reads in the language shown later.
        message: this.hooks.text('flow.error.keyRejected'),
        code: 'flow.error.keyRejected',
        params: {},
        keyRejected: true,
      });
      return;
    }
    if (outcome !== 'untested') sendAccountEvent(this.ctx, { type: 'probe_outcome', outcome, at });
    this.dispatch({ type: 'tested', outcome, at });
  }

  /** "Tentar de novo" in the error pane. */
  retry() {
    switch (retryAction(this.state.error?.step)) {
      case 'install':
        return this.install();
      case 'configure':
        return this.configure();
      case 'retest':
        return this.test(false);
      case 'remove':
        return this.remove();
      case 'uninstall':
        return this.uninstall();
      case 'check':
        return this.check();
    }
  }

  /** Opens the tool; a failure shows the open-error pane, never the error phase. */
  async openNow() {
    if (this.state.opening) return;
    this.dispatch({ type: 'open_started' });
    const ok = await openTarget(this.ctx, this.id);
    this.dispatch({ type: 'open_settled', ok });
    // The pane shows "opened" as long as the home card does; then it is drawn without it.
    if (ok) this.ctx.setTimer(() => !this.disposed && this.hooks.paint('full'), UiTimings.openFeedbackMs);
  }

  /** Removes this application's configuration from the tool (after its confirmation). */
  async remove() {
    const holder = Symbol('remove');
    if (!this.takeBusy(holder)) return;
    const backingUp = { message: this.hooks.text('remove.backingUp'), code: 'remove.backingUp', params: {} };
    this.dispatch({ type: 'remove_started', message: backingUp });
    if (this.state.phase !== 'removing') return this.releaseBusy(holder);
    try {
      const report = readReport(await this.withProgress(() => this.invoke('unconfigure_target')));
      if (this.disposed) return;
      this.dispatch({ type: 'removed', report });
      await this.answerRestart(report.restart_required);
    } catch (failure) {
      this.fail(failure, 'remove', holder);
      return;
    }
    if (this.disposed) return;
    this.dispatch({ type: 'rail', index: 2 });
    await this.redetect();
    this.releaseBusy(holder);
    this.dispatch({ type: 'remove_finished' });
  }

  /**
   * Uninstalls the tool (after its confirmation), removing this application's configuration
   * first when it is there; a failed removal stops before anything is uninstalled.
   * @param {symbol} [holder] the close's hold on the page, when it runs on from there
   */
  async uninstall(holder = Symbol('uninstall')) {
    if (!this.takeBusy(holder)) return;
    const status = this.ctx.store.state.detect[this.id];
    this.dispatch({ type: 'uninstall_started', status });
    if (this.state.phase !== 'uninstalling') return this.releaseBusy(holder);
    this.startTimer();
    try {
      if (this.state.railIndex === 0) {
        await asStep('remove', () => this.invoke('unconfigure_target'));
        this.dispatch({ type: 'rail', index: 1 });
      }
      const answer = await asStep('uninstall', () => this.withProgress(() => this.invoke('uninstall_target')));
      if (this.disposed) return;
      this.dispatch({
        type: 'uninstalled',
        status: String(answer?.status ?? ''),
        leftovers: Array.isArray(answer?.leftovers) ? answer.leftovers.map(String) : [],
      });
    } catch (failure) {
      this.fail(failure, 'uninstall', holder);
      return;
    }
    await this.redetect();
    this.stopTimer();
    this.releaseBusy(holder);
    this.dispatch({ type: 'uninstall_finished' });
  }

  /** Closes the desktop app that kept the uninstallation from running, then uninstalls. */
  async closeAndUninstall() {
    const holder = Symbol('close');
    if (!this.takeBusy(holder)) return;
    try {
      await this.invoke('close_target');
    } catch (failure) {
      this.fail(failure, 'uninstall', holder);
      return;
    }
    if (this.disposed) return;
    await this.uninstall(holder);
  }

  /** Stores the working key found in the tool as this computer's key. */
  async adopt() {
    const holder = Symbol('adopt');
    if (!this.takeBusy(holder)) return;
    this.dispatch({ type: 'adopt_started' });
    /** @type {import('../shell/errors.js').Warning | null} */
    let error = null;
    try {
      await adoptDiskKey(this.ctx, this.id);
    } catch (raw) {
      this.ctx.log(failureText.adopt(this.id), raw);
      error = errorWords(normalizeError(raw));
    }
    this.releaseBusy(holder);
    this.dispatch({ type: 'adopt_settled', error });
  }

  /** "Já assinei, verificar": checks the key written in the tool again. */
  async recheckWrittenKey() {
    this.dispatch({ type: 'recheck_started' });
    await checkDiskKey(this.ctx, this.id);
    this.dispatch({ type: 'recheck_finished' });
  }
}
