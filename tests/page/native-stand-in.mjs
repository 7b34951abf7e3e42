// What the page tests' stand-ins for the native side answer where a real host would report itself.
// Made up on purpose: nothing here is the app's own, so no test reads as checking the real one.

/** The version a stand-in native side reports: not the project's version, and not a release's. */
export const STAND_IN_APP_VERSION = '0.0.0-stand-in';
