// Makes the page as the executables serve it: node ui/bundle.mjs OUT_DIR
//   OUT_DIR/index.html          ui/index.html loading the two files below
//   OUT_DIR/assets/page.js      every module from assets/main.js in one minified script
//   OUT_DIR/assets/page.css     the style sheet, minified
//   OUT_DIR/assets/fonts/*      the faces the style sheet names, under their own names
// The deployment module stays a file of its own (assets/shell/deployment.js): the build generates
// it, and the developer host serves its own in its place.
// Any failure exits non-zero, so a build never goes on with an old bundle.
import { readFile, rm, writeFile, mkdir } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import * as esbuild from 'esbuild';

const UI_DIR = path.dirname(fileURLToPath(import.meta.url));
const DEPLOYMENT_MODULE = './shell/deployment.js';

/** @type {esbuild.Plugin} */
const deploymentStaysApart = {
  name: 'deployment-stays-apart',
  setup(build) {
    build.onResolve({ filter: /\/shell\/deployment\.js$/ }, () => ({ path: DEPLOYMENT_MODULE, external: true }));
  },
};

/**
 * Replaces exactly one occurrence of `from`, so a changed index.html fails here instead of
 * shipping a page that loads the sources.
 * @param {string} text
 * @param {string} from
 * @param {string} to
 */
function replaceOnce(text, from, to) {
  const at = text.indexOf(from);
  if (at < 0 || text.indexOf(from, at + 1) >= 0) throw new Error(`ui/index.html: expected "${from}" exactly once`);
  return text.slice(0, at) + to + text.slice(at + from.length);
}

async function main() {
  const outDir = process.argv[2];
  if (!outDir) throw new Error('usage: node ui/bundle.mjs OUT_DIR');
  const assets = path.join(outDir, 'assets');
  await rm(outDir, { recursive: true, force: true });
  await mkdir(assets, { recursive: true });

  const built = await esbuild.build({
    absWorkingDir: UI_DIR,
    entryPoints: [
      { in: 'assets/main.js', out: 'page' },
      { in: 'assets/styles/page.css', out: 'page' },
    ],
    outdir: assets,
    bundle: true,
    minify: true,
    format: 'esm',
    target: 'es2022',
    charset: 'utf8',
    legalComments: 'none',
    loader: { '.woff2': 'file' },
    assetNames: 'fonts/[name]',
    plugins: [deploymentStaysApart],
    logLevel: 'warning',
  });
  // A warning is a broken page in waiting (an unclosed style rule drops every rule after it).
  if (built.warnings.length > 0) throw new Error(`the bundler warned ${built.warnings.length} time(s); see above`);

  let index = await readFile(path.join(UI_DIR, 'index.html'), 'utf8');
  index = replaceOnce(index, 'href="assets/styles/page.css"', 'href="assets/page.css"');
  // Both modules are asked for at once, with the style sheet and the face: the deployment module
  // would otherwise wait for the bundle to be parsed, and the bundle for the parser to reach its
  // tag (WebKit asks for preloads first).
  index = replaceOnce(
    index,
    '<script type="module" src="assets/main.js"></script>',
    `<link rel="modulepreload" href="assets/page.js" />\n    <link rel="modulepreload" href="assets/shell/deployment.js" />\n    <script type="module" src="assets/page.js"></script>`,
  );
  await writeFile(path.join(outDir, 'index.html'), index);
}

main().catch((error) => {
  console.error(`page bundle: ${error instanceof Error ? error.message : error}`);
  process.exit(1);
});
