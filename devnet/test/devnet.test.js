import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { freePort, isListening } from './helpers/ports.js';

const BIN = path.join(path.dirname(fileURLToPath(import.meta.url)), '..', 'bin', 'devnet.js');
const START_LIMIT_MS = 20_000;

async function envWithFreePorts(stateDir) {
  return {
    ...process.env,
    DEVNET_STATE_DIR: stateDir,
    DEVNET_REPLICA_PORT: String(await freePort()),
    DEVNET_GATEWAY_PORT: String(await freePort()),
    DEVNET_NODE_HTTP_PORT: String(await freePort()),
    DEVNET_POSTGRES_PORT: String(await freePort()),
    DEVNET_FAULTS_PORT: String(await freePort()),
    // The other pieces' ports, so that a devnet running on the defaults does not collide.
    DEVNET_X_PORT: String(await freePort()),
    DEVNET_SPEEDTEST_PORT: String(await freePort()),
    DEVNET_SPEEDTEST_SERVER1_PORT: String(await freePort()),
    DEVNET_SPEEDTEST_SERVER2_PORT: String(await freePort()),
    DEVNET_ANVIL_PORT: String(await freePort()),
  };
}

/** Starts `devnet start`; resolves with the child and its output once "devnet ready" is printed. */
function startDevnet(env) {
  const child = spawn(process.execPath, [BIN, 'start'], { env, stdio: ['ignore', 'pipe', 'pipe'] });
  let out = '';
  let err = '';
  child.stderr.on('data', (d) => (err += d));
  const t0 = Date.now();
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => {
      child.kill('SIGTERM');
      reject(new Error(`no "devnet ready" within ${START_LIMIT_MS} ms:\n${out}\n${err}`));
    }, START_LIMIT_MS);
    child.stdout.on('data', (d) => {
      out += d;
      if (/^devnet ready$/m.test(out)) {
        clearTimeout(timer);
        resolve({ child, output: () => out, errors: () => err, startMs: Date.now() - t0 });
      }
    });
    child.once('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`devnet exited with ${code} before it was ready:\n${out}\n${err}`));
    });
  });
}

function exited(child) {
  return new Promise((resolve) => {
    if (child.exitCode !== null) resolve(child.exitCode);
    else child.once('exit', (code) => resolve(code));
  });
}

/** Processes (other than ours) whose command line mentions the state folder, or whose parent is `pid`. */
function leftovers(stateDir, pid) {
  const found = [];
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry) || Number(entry) === process.pid) continue;
    try {
      const cmdline = fs.readFileSync(`/proc/${entry}/cmdline`, 'utf8').replace(/\0/g, ' ');
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      const state = stat.slice(stat.lastIndexOf(')') + 2).split(' ')[0];
      if (state === 'Z') continue;
      if (cmdline.includes(stateDir) || ppid === pid) found.push(`${entry}: ${cmdline}`);
    } catch {
      // the process ended meanwhile
    }
  }
  return found;
}

function run(args, env) {
  return spawnSync(process.execPath, [BIN, ...args], { env, encoding: 'utf8', timeout: 40_000 });
}

function listenPorts(output) {
  return [...output.matchAll(/^\S+: .* \w+:\/\/127\.0\.0\.1:(\d+)/gm)].map((m) => Number(m[1]));
}

test('the whole network starts within 20 s, and "devnet stop" leaves nothing behind', async (t) => {
  const stateDir = fs.mkdtempSync(path.join(os.tmpdir(), 'devnet-cli-'));
  fs.rmdirSync(stateDir);
  const env = await envWithFreePorts(stateDir);
  const { child, output, startMs } = await startDevnet(env);
  t.diagnostic(`devnet ready after ${startMs} ms`);
  const ports = listenPorts(output());
  try {
    for (const name of ['DEVNET_REPLICA_PORT', 'DEVNET_GATEWAY_PORT', 'DEVNET_NODE_HTTP_PORT', 'DEVNET_POSTGRES_PORT', 'DEVNET_FAULTS_PORT']) {
      assert.ok(ports.includes(Number(env[name])), `${name} is announced`);
    }
    for (const p of ports) assert.ok(await isListening(p), `port ${p} answers`);
    assert.equal(fs.readFileSync(path.join(stateDir, 'devnet.pid'), 'utf8').trim(), String(child.pid));
    const secretsFile = path.join(stateDir, 'client-secrets.env');
    assert.equal(fs.statSync(secretsFile).mode & 0o777, 0o600);
    const secrets = fs.readFileSync(secretsFile, 'utf8');
    assert.match(secrets, /^NORVANE_POSTGRES_PASSWORD=[A-Za-z0-9]{16}$/m);
    assert.match(secrets, /^NORVANE_POSTGRES_USER=[a-z0-9]{8}$/m);
    assert.ok(!output().includes(secrets.match(/PASSWORD=(.*)/)[1]), 'no secret is printed');
    assert.match(output(), /^icRootKey=308182301d060d2b0601040182dc7c0503010201060c2b0601040182dc7c05030201036100[0-9a-f]{192}$/m);

    const status = run(['status'], env);
    assert.equal(status.status, 0);
    assert.equal(JSON.parse(status.stdout).pid, child.pid);
    const again = run(['start'], env);
    assert.equal(again.status, 1);
    assert.match(again.stderr, /already running/);
    const logs = run(['logs'], env);
    assert.equal(logs.status, 0, logs.stderr);
    assert.deepEqual(JSON.parse(logs.stdout), []);
  } finally {
    const stop = run(['stop'], env);
    assert.equal(stop.status, 0, stop.stderr);
  }
  assert.equal(await exited(child), 0);
  for (const p of ports) assert.equal(await isListening(p), false, `port ${p} is released`);
  assert.deepEqual(leftovers(stateDir, child.pid), []);
  assert.ok(!fs.existsSync(path.join(stateDir, 'devnet.pid')));
  assert.equal(run(['status'], env).status, 3);

  const reset = run(['reset'], env);
  assert.equal(reset.status, 0, reset.stderr);
  assert.deepEqual(fs.readdirSync(stateDir), []);
  fs.rmSync(stateDir, { recursive: true });
});

test('Ctrl+C stops the network cleanly; reset refuses a folder that is not the devnet\'s', async () => {
  const stateDir = fs.mkdtempSync(path.join(os.tmpdir(), 'devnet-cli-'));
  const env = await envWithFreePorts(stateDir);
  const { child, output } = await startDevnet(env);
  const ports = listenPorts(output());
  child.kill('SIGINT');
  assert.equal(await exited(child), 0);
  assert.match(output(), /devnet stopped/);
  for (const p of ports) assert.equal(await isListening(p), false, `port ${p} is released`);
  assert.deepEqual(leftovers(stateDir, child.pid), []);
  // State survives a stop.
  assert.ok(fs.existsSync(path.join(stateDir, 'postgres-credentials.json')));

  const foreign = fs.mkdtempSync(path.join(os.tmpdir(), 'not-devnet-'));
  fs.writeFileSync(path.join(foreign, 'precious.txt'), 'keep me');
  const refused = run(['reset'], { ...env, DEVNET_STATE_DIR: foreign });
  assert.equal(refused.status, 1);
  assert.match(refused.stderr, /not a devnet state folder/);
  assert.ok(fs.existsSync(path.join(foreign, 'precious.txt')));
  const startRefused = run(['start'], { ...env, DEVNET_STATE_DIR: foreign });
  assert.equal(startRefused.status, 1);
  assert.match(startRefused.stderr, /not empty and is not a devnet state folder/);
  fs.rmSync(foreign, { recursive: true });
  assert.equal(run(['reset'], env).status, 0);
  fs.rmSync(stateDir, { recursive: true });
});

test('an anvil left behind by a hard kill is ended by the next start, and by stop', async () => {
  const stateDir = fs.mkdtempSync(path.join(os.tmpdir(), 'devnet-cli-'));
  const env = { ...(await envWithFreePorts(stateDir)), DEVNET_PIECES: 'evm' };
  const pidFile = path.join(stateDir, 'evm', 'anvil.pid');
  const running = (pid) => {
    try {
      const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
      return stat.slice(stat.lastIndexOf(')') + 2, stat.lastIndexOf(')') + 3) !== 'Z';
    } catch {
      return false;
    }
  };
  try {
    const first = await startDevnet(env);
    const [orphan, owner] = fs.readFileSync(pidFile, 'utf8').trim().split(' ').map(Number);
    assert.equal(owner, first.child.pid);
    first.child.kill('SIGKILL');
    await exited(first.child);
    assert.ok(running(orphan), 'anvil outlives the killed devnet');

    const second = await startDevnet(env);
    assert.ok(!running(orphan), 'the next start ended it');
    assert.match(second.output(), new RegExp(`ended anvil ${orphan}`));
    const [next] = fs.readFileSync(pidFile, 'utf8').trim().split(' ').map(Number);
    assert.notEqual(next, orphan);
    second.child.kill('SIGKILL');
    await exited(second.child);

    const stop = run(['stop'], env);
    assert.equal(stop.status, 0, stop.stderr);
    assert.match(stop.stdout, new RegExp(`stopped anvil ${next}, left behind`));
    assert.ok(!running(next));
    assert.ok(!fs.existsSync(pidFile));
    assert.equal(await isListening(Number(env.DEVNET_ANVIL_PORT)), false);
  } finally {
    run(['stop'], env);
    fs.rmSync(stateDir, { recursive: true, force: true });
  }
});
