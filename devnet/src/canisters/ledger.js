// The network's books, kept in the state folder: known principals, stored
// files, balances and reward rows. Amounts are held in thousandths of a point
// so that balances add up exactly; they are shown as decimal texts.
import fs from 'node:fs';
import path from 'node:path';
import { JsonStore } from '../lib/json_store.js';

const INITIAL = {
  version: 1,
  nextClientId: '0',
  nextFileId: 0,
  nextJobId: 1,
  knownPrincipals: [],
  files: {},
  balances: {},
  rewards: [],
};

export const MAX_FILE_ID = 0xffffffff;

/** Formats thousandths as a decimal text without trailing zeros: 12500 → "12.5", 3000 → "3". */
export function formatMilli(milli) {
  const v = BigInt(milli);
  const sign = v < 0n ? '-' : '';
  const abs = v < 0n ? -v : v;
  const whole = abs / 1000n;
  const frac = (abs % 1000n).toString().padStart(3, '0').replace(/0+$/, '');
  return frac ? `${sign}${whole}.${frac}` : `${sign}${whole}`;
}

function startOfLocalDayMs(now = new Date()) {
  return new Date(now.getFullYear(), now.getMonth(), now.getDate()).getTime();
}

export class Ledger {
  constructor(stateDir) {
    this.filesDir = path.join(stateDir, 'storage');
    fs.mkdirSync(this.filesDir, { recursive: true });
    this.store = new JsonStore(path.join(stateDir, 'ledger.json'), INITIAL);
  }

  get data() {
    return this.store.data;
  }

  rememberPrincipal(principalText) {
    if (!this.data.knownPrincipals.includes(principalText)) {
      this.store.update((d) => d.knownPrincipals.push(principalText));
    }
  }

  isKnown(principalText) {
    return this.data.knownPrincipals.includes(principalText);
  }

  /** Reserves the next client id, never below `start`. */
  nextClientId(start) {
    return this.store.update((d) => {
      let id = BigInt(d.nextClientId);
      if (id < start) id = start;
      d.nextClientId = (id + 1n).toString();
      return id;
    });
  }

  addFile(meta, content, owner) {
    if (this.data.nextFileId > MAX_FILE_ID) throw new Error('file id space exhausted');
    const id = this.data.nextFileId;
    fs.writeFileSync(path.join(this.filesDir, `${id}.bin`), content, { mode: 0o600 });
    this.store.update((d) => {
      d.files[id] = { ...meta, owner, rewarded: false };
      d.nextFileId = id + 1;
    });
    return id;
  }

  file(id) {
    return this.data.files[id];
  }

  fileContent(id) {
    if (!this.data.files[id]) return undefined;
    return fs.readFileSync(path.join(this.filesDir, `${id}.bin`));
  }

  balanceMilli(principalText) {
    return BigInt(this.data.balances[principalText] ?? '0');
  }

  todaysEarningMilli(principalText, now = new Date()) {
    const since = BigInt(startOfLocalDayMs(now)) * 1_000_000n;
    return this.data.rewards
      .filter((r) => r.user_principal_id === principalText && BigInt(r.completeAt) >= since)
      .reduce((sum, r) => sum + BigInt(r.milli), 0n);
  }

  nextJobId() {
    return this.store.update((d) => `job-${d.nextJobId++}`);
  }

  /**
   * Grants a reward for a stored file once. Returns the reward row, or null
   * when the file was already rewarded.
   */
  grantReward({ fileId, principalText, milli, jobType, jobID, target, assignedAtNs, completeAtNs }) {
    return this.store.update((d) => {
      const file = d.files[fileId];
      if (!file || file.rewarded) return null;
      file.rewarded = true;
      d.balances[principalText] = (BigInt(d.balances[principalText] ?? '0') + BigInt(milli)).toString();
      const row = {
        completeAt: completeAtNs.toString(),
        assignedAt: assignedAtNs.toString(),
        milli: milli.toString(),
        jobType,
        jobID,
        user_principal_id: principalText,
        state: 'completed',
        target,
        fileId,
      };
      d.rewards.push(row);
      return row;
    });
  }

  rewardsOf(principalText) {
    return this.data.rewards.filter((r) => r.user_principal_id === principalText);
  }
}
