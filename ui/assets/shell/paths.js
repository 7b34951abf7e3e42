// Long paths shown in a line of text: shortened in the middle, keeping where the path starts and
// the file it names, so that a list of them stays readable in a narrow pane.

const ELLIPSIS = '…';

/**
 * Cuts the middle of a name that alone is too long.
 * @param {string} name
 * @param {number} max
 */
function cutName(name, max) {
  if (name.length <= max) return name;
  const end = Math.floor((max - 1) / 2);
  return name.slice(0, max - 1 - end) + ELLIPSIS + name.slice(name.length - end);
}

/**
 * The path itself when it has at most `max` characters; otherwise its first folder, an ellipsis
 * and as many of its last parts as fit (the file name always, cut in the middle when it alone
 * is too long).
 * @param {string} path
 * @param {number} [max]
 */
export function shortPath(path, max = 60) {
  if (path.length <= max) return path;
  // Each part keeps the separator that follows it.
  const parts = path.match(/[^\\/]*(?:[\\/]+|$)/g)?.filter(Boolean) ?? [path];
  if (parts.length < 3) return cutName(path, max);
  const head = parts[0] + (/^[\\/]+$/.test(parts[0]) || parts[0].length < 4 ? parts[1] : '');
  const headCount = head === parts[0] ? 1 : 2;
  const room = max - head.length - ELLIPSIS.length - 1;
  let tail = cutName(/** @type {string} */ (parts.at(-1)), room);
  for (let i = parts.length - 2; i >= headCount; i -= 1) {
    if (parts[i].length + tail.length > room) break;
    tail = parts[i] + tail;
  }
  const separator = /[\\/]/.exec(path)?.[0] ?? '/';
  return `${head}${ELLIPSIS}${separator}${tail}`;
}
