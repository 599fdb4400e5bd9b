// The state folder: created with a marker file so that `reset` clears only a
// folder that the devnet made (a mistyped DEVNET_STATE_DIR is never wiped).
import fs from 'node:fs';
import path from 'node:path';

export const MARKER = '.devnet-state';

export function ensureStateDir(dir) {
  fs.mkdirSync(dir, { recursive: true, mode: 0o700 });
  const marker = path.join(dir, MARKER);
  if (!fs.existsSync(marker)) {
    const entries = fs.readdirSync(dir);
    if (entries.length > 0) {
      throw new Error(`${dir} is not empty and is not a devnet state folder; choose another DEVNET_STATE_DIR`);
    }
    fs.writeFileSync(marker, 'state folder of the norvane devnet\n');
  }
}

/** Removes everything in the state folder; refuses a folder without the marker. */
export function clearStateDir(dir) {
  if (!fs.existsSync(dir)) return false;
  const entries = fs.readdirSync(dir);
  if (entries.length === 0) return false;
  if (!entries.includes(MARKER)) throw new Error(`${dir} is not a devnet state folder (no ${MARKER}); not clearing it`);
  for (const e of entries) fs.rmSync(path.join(dir, e), { recursive: true, force: true });
  return true;
}

export const pidFile = (dir) => path.join(dir, 'devnet.pid');
export const runtimeFile = (dir) => path.join(dir, 'devnet.json');
export const secretsFile = (dir) => path.join(dir, 'client-secrets.env');

export function readPid(dir) {
  try {
    const pid = Number(fs.readFileSync(pidFile(dir), 'utf8').trim());
    return Number.isInteger(pid) && pid > 0 ? pid : null;
  } catch {
    return null;
  }
}

/** True while the process runs; an exited process that its parent has not reaped yet (a zombie) counts as ended. */
export function isAlive(pid) {
  try {
    process.kill(pid, 0);
  } catch (e) {
    return e.code === 'EPERM';
  }
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    return stat.slice(stat.lastIndexOf(')') + 2, stat.lastIndexOf(')') + 3) !== 'Z';
  } catch {
    return true;
  }
}

/** Writes the secrets as KEY=VALUE lines, readable by the owner only. */
export function writeSecrets(dir, secrets) {
  const lines = Object.keys(secrets)
    .sort()
    .map((k) => {
      if (!/^NORVANE_[A-Z0-9_]+$/.test(k)) throw new Error(`secret name "${k}" must look like NORVANE_NAME`);
      const v = String(secrets[k]);
      if (/[\r\n]/.test(v)) throw new Error(`secret ${k} must be one line`);
      return `${k}=${v}`;
    });
  const file = secretsFile(dir);
  const tmp = `${file}.tmp`;
  fs.writeFileSync(tmp, lines.join('\n') + (lines.length ? '\n' : ''), { mode: 0o600 });
  fs.chmodSync(tmp, 0o600);
  fs.renameSync(tmp, file);
  return file;
}
