// The page's folders stand in layers: a module names modules of its own layer or of the layers
// below it only, JSDoc types included, so the shell never depends on a screen.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const ASSETS = fileURLToPath(new URL('../../../ui/assets/', import.meta.url));

/** The layer of each folder under ui/assets, from the ground up; the modules at the top are the start-up. */
const LAYERS = { shell: 0, catalogue: 0, model: 1, home: 2, account: 2, flow: 2, '.': 3 };

/** @param {string} dir @returns {string[]} */
function modules(dir) {
  return readdirSync(dir, { withFileTypes: true, recursive: true })
    .filter((entry) => entry.isFile() && entry.name.endsWith('.js'))
    .map((entry) => path.relative(ASSETS, path.join(entry.parentPath, entry.name)));
}

/** @param {string} module a path under ui/assets */
function layerOf(module) {
  const folder = module.includes(path.sep) ? module.split(path.sep)[0] : '.';
  const layer = LAYERS[/** @type {keyof typeof LAYERS} */ (folder)];
  assert.notEqual(layer, undefined, `${module}: its folder has no layer; add it to LAYERS`);
  return layer;
}

/** Every relative module a source names, in imports and in JSDoc import() types. */
function named(source) {
  return [...source.matchAll(/(?:from\s+|import\(\s*)['"](\.\.?\/[^'"]+)['"]/g)].map((match) => match[1]);
}

test('every page module names modules of its own layer or below only', () => {
  const upward = [];
  const all = modules(ASSETS);
  for (const module of all) {
    const source = readFileSync(path.join(ASSETS, module), 'utf8');
    for (const specifier of named(source)) {
      const target = path.relative(ASSETS, path.resolve(path.dirname(path.join(ASSETS, module)), specifier));
      if (layerOf(target) > layerOf(module)) upward.push(`${module} -> ${target}`);
    }
  }
  assert.ok(all.includes(path.join('shell', 'page.js')) && all.includes(path.join('model', 'detection.js')));
  assert.deepEqual(upward, []);
});
