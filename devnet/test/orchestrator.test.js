import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { loadConfig } from '../src/config.js';
import { Devnet } from '../src/orchestrator.js';
import { tempStateDir } from './helpers/pieces.js';

/** Writes piece folders whose start and stop are recorded in globalThis.events. */
function fakePieces(specs) {
  const dir = tempStateDir('devnet-pieces-');
  for (const [name, { order, after, delayMs = 0, fail = false }] of Object.entries(specs)) {
    fs.mkdirSync(path.join(dir, name));
    fs.writeFileSync(
      path.join(dir, name, 'index.js'),
      `export const order = ${order};
${after ? `export const after = ${JSON.stringify(after)};` : ''}
export async function start(ctx) {
  globalThis.events.push('start ${name} sees ' + Object.keys(ctx.pieces).sort().join(','));
  await new Promise((r) => setTimeout(r, ${delayMs}));
  if (${fail}) throw new Error('${name} is broken');
  globalThis.events.push('ready ${name}');
  return { info: { secrets: { NORVANE_${name.toUpperCase()}: 'v' } }, stop: async () => globalThis.events.push('stop ${name}') };
}
`,
    );
  }
  return dir;
}

async function run(specs) {
  globalThis.events = [];
  const piecesDir = fakePieces(specs);
  const stateDir = tempStateDir();
  const devnet = new Devnet({ ...loadConfig({ DEVNET_STATE_DIR: stateDir }), stateDir }, { print: () => {}, piecesDir });
  const cleanup = () => {
    fs.rmSync(piecesDir, { recursive: true, force: true });
    fs.rmSync(stateDir, { recursive: true, force: true });
  };
  return { devnet, stateDir, cleanup };
}

test('independent pieces start side by side; the others wait for what they need', async () => {
  const { devnet, stateDir, cleanup } = await run({
    slow: { order: 1, delayMs: 300 },
    alone: { order: 2, after: [] },
    last: { order: 3 },
  });
  try {
    await devnet.start();
    assert.deepEqual(globalThis.events, [
      'start slow sees ',
      'start alone sees ',
      'ready alone',
      'ready slow',
      'start last sees alone,slow',
      'ready last',
    ]);
    assert.equal(fs.readFileSync(path.join(stateDir, 'client-secrets.env'), 'utf8'), 'NORVANE_ALONE=v\nNORVANE_LAST=v\nNORVANE_SLOW=v\n');
    await devnet.stop();
    assert.deepEqual(globalThis.events.slice(-3), ['stop last', 'stop slow', 'stop alone']);
  } finally {
    cleanup();
  }
});

test('a piece that fails to start stops the others and names itself', async () => {
  const { devnet, stateDir, cleanup } = await run({
    good: { order: 1 },
    broken: { order: 2, after: [], delayMs: 50, fail: true },
    dependent: { order: 3 },
  });
  try {
    await assert.rejects(devnet.start(), /piece broken did not start: broken is broken/);
    assert.ok(globalThis.events.includes('stop good'));
    assert.ok(!globalThis.events.some((e) => e.startsWith('start dependent')));
    assert.ok(!fs.existsSync(path.join(stateDir, 'devnet.pid')));
  } finally {
    cleanup();
  }
});
