import assert from 'node:assert/strict';
import { test } from 'node:test';

import { shortPath } from '../../../ui/assets/shell/paths.js';

const GUID_ENTRY = 'C:\\Users\\ana.beatriz.souza\\AppData\\Roaming\\Claude-3p\\configLibrary\\5f0c2a71-9d4e-4b8a-a1c3-2e7f9b6d4c10.json';

test('long paths lose their middle, keep where they start and the file they name, and fit the limit', () => {
  const cases = [
    // [path, shown]
    ['C:\\Users\\ana\\.claude\\settings.json', 'C:\\Users\\ana\\.claude\\settings.json'],
    [GUID_ENTRY, 'C:\\Users\\…\\5f0c2a71-9d4e-4b8a-a1c3-2e7f9b6d4c10.json'],
    [`${GUID_ENTRY}.bak-20261214-093000`, 'C:\\Users\\…\\5f0c2a71-9d4e-4b8a-a1c3-…json.bak-20261214-093000'],
    ['/tmp/qv-page-L1FF68/home/user/.claude/settings.json.bak-20261214-092122', '/tmp/…/home/user/.claude/settings.json.bak-20261214-092122'],
    ['x'.repeat(80), `${'x'.repeat(30)}…${'x'.repeat(29)}`],
  ];
  for (const [path, shown] of cases) {
    assert.equal(shortPath(path), shown, path);
    assert.ok(shortPath(path).length <= 60, path);
  }
});
