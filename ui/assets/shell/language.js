// The page language comes from the stored preference only, never from the system.
import { DEFAULT_LANGUAGE, LANGUAGES } from './constants.js';

/**
 * @param {string | null | undefined} stored the raw preference, absent when never chosen
 * @returns {import('./constants.js').Language}
 */
export function chooseLanguage(stored) {
  if (typeof stored !== 'string' || stored === '') return DEFAULT_LANGUAGE;
  const value = stored.toLowerCase();
  const match = LANGUAGES.find((code) => value.startsWith(code.slice(0, 2).toLowerCase()));
  return match ?? DEFAULT_LANGUAGE;
}
