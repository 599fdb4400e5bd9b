#!/usr/bin/env node
// devnet start|stop|reset|status|logs — the local network of the node client.
import fs from 'node:fs';
import { loadConfig } from '../src/config.js';
import { Devnet } from '../src/orchestrator.js';
import { PostgresCluster } from '../src/postgres/cluster.js';
import { clearStateDir, isAlive, pidFile, readPid, runtimeFile } from '../src/state_dir.js';
import { anvilPidFile, endOrphanedAnvil } from '../src/pieces/evm/anvil.js';

const STOP_WAIT_MS = 25_000;

function usage() {
  process.stderr.write(
    'usage: devnet start | stop | reset | status | logs [--limit N]\n' +
      '  start   run every piece in the foreground until Ctrl+C or "devnet stop"\n' +
      '  stop    stop the running devnet of the state folder\n' +
      '  reset   clear the state folder (the devnet must be stopped)\n' +
      '  status  tell whether the devnet runs and where its pieces listen\n' +
      '  logs    print the rows of the log database as JSON\n',
  );
}

async function start(config) {
  const t0 = Date.now();
  const devnet = new Devnet(config);
  let stopping = null;
  const shutdown = (code) => {
    if (!stopping) {
      stopping = devnet
        .stop()
        .catch((e) => {
          process.stderr.write(`devnet: ${e.message}\n`);
          code = 1;
        })
        .then(() => {
          process.stdout.write('devnet stopped\n');
          process.exit(code);
        });
      setTimeout(() => {
        process.stderr.write('devnet: stopping took too long, exiting\n');
        process.exit(1);
      }, STOP_WAIT_MS).unref();
    }
    return stopping;
  };
  process.on('SIGINT', () => shutdown(0));
  process.on('SIGTERM', () => shutdown(0));
  process.on('SIGHUP', () => shutdown(0));
  process.on('uncaughtException', (e) => {
    process.stderr.write(`devnet: unexpected error: ${e.stack || e.message}\n`);
    shutdown(1);
  });
  process.on('unhandledRejection', (e) => {
    process.stderr.write(`devnet: unexpected error: ${e?.stack || e}\n`);
    shutdown(1);
  });
  try {
    await devnet.start();
  } catch (e) {
    process.stderr.write(`devnet: ${e.message}\n`);
    process.exit(1);
  }
  process.stdout.write(`started in ${((Date.now() - t0) / 1000).toFixed(1)} s (${devnet.timings.join(', ')})\n`);
  process.stdout.write('devnet ready\n');
}

async function stopLeftovers(config) {
  // A devnet that was killed outright leaves its database server and its anvil behind.
  const anvil = await endOrphanedAnvil(anvilPidFile(config.stateDir));
  if (anvil) process.stdout.write(`stopped anvil ${anvil}, left behind\n`);
  const cluster = new PostgresCluster({ stateDir: config.stateDir, port: config.ports.postgres });
  if (fs.existsSync(cluster.dataDir) && (await cluster.isRunning())) {
    await cluster.stopServer();
    process.stdout.write('stopped a database server left behind\n');
  }
}

async function stop(config) {
  const pid = readPid(config.stateDir);
  if (!pid || !isAlive(pid)) {
    fs.rmSync(pidFile(config.stateDir), { force: true });
    fs.rmSync(runtimeFile(config.stateDir), { force: true });
    await stopLeftovers(config);
    process.stdout.write('devnet is not running\n');
    return 0;
  }
  process.kill(pid, 'SIGTERM');
  const deadline = Date.now() + STOP_WAIT_MS;
  while (isAlive(pid)) {
    if (Date.now() > deadline) {
      process.stderr.write(`devnet (pid ${pid}) did not stop within ${STOP_WAIT_MS / 1000} s\n`);
      return 1;
    }
    await new Promise((r) => setTimeout(r, 100));
  }
  await stopLeftovers(config);
  process.stdout.write('devnet stopped\n');
  return 0;
}

async function status(config) {
  const pid = readPid(config.stateDir);
  if (!pid || !isAlive(pid)) {
    process.stdout.write(`${JSON.stringify({ running: false, stateDir: config.stateDir })}\n`);
    return 3;
  }
  let runtime = {};
  try {
    runtime = JSON.parse(fs.readFileSync(runtimeFile(config.stateDir), 'utf8'));
  } catch {
    // still starting
  }
  process.stdout.write(`${JSON.stringify({ running: true, pid, stateDir: config.stateDir, ...runtime }, null, 2)}\n`);
  return 0;
}

async function logs(config, args) {
  const i = args.indexOf('--limit');
  const limit = i >= 0 ? Number(args[i + 1]) : 1000;
  if (!Number.isInteger(limit) || limit <= 0) throw new Error('--limit needs a positive integer');
  let port = config.ports.postgres;
  try {
    // The running devnet may have been started with another port than this shell names.
    port = JSON.parse(fs.readFileSync(runtimeFile(config.stateDir), 'utf8')).ports.postgres ?? port;
  } catch {
    // not running: the configured port
  }
  const cluster = new PostgresCluster({ stateDir: config.stateDir, port });
  if (!fs.existsSync(cluster.credentialsFile)) throw new Error('no log database in this state folder');
  let rows;
  try {
    rows = await cluster.rows(limit);
  } catch (e) {
    throw new Error(`cannot read the log database (is the devnet running?): ${e.message}`);
  }
  process.stdout.write(`${JSON.stringify(rows, null, 2)}\n`);
  return 0;
}

async function main() {
  const [command, ...args] = process.argv.slice(2);
  let config;
  try {
    config = loadConfig();
  } catch (e) {
    process.stderr.write(`devnet: ${e.message}\n`);
    return 2;
  }
  switch (command) {
    case 'start':
      await start(config);
      return undefined;
    case 'stop':
      return stop(config);
    case 'reset': {
      const pid = readPid(config.stateDir);
      if (pid && isAlive(pid)) throw new Error(`the devnet is running (pid ${pid}); stop it first`);
      await stopLeftovers(config);
      new PostgresCluster({ stateDir: config.stateDir, port: config.ports.postgres }).removeExternalFolder();
      const cleared = clearStateDir(config.stateDir);
      process.stdout.write(cleared ? `cleared ${config.stateDir}\n` : 'nothing to clear\n');
      return 0;
    }
    case 'status':
      return status(config);
    case 'logs':
      return logs(config, args);
    default:
      usage();
      return 2;
  }
}

main().then(
  (code) => {
    if (code !== undefined) process.exitCode = code;
  },
  (e) => {
    process.stderr.write(`devnet: ${e.message}\n`);
    process.exitCode = 1;
  },
);
