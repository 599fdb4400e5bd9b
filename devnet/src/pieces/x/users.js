// Accounts that signed in on the devnet's X, by user id, kept in the state
// folder so that access tokens and sessions outlive a restart.
import fs from 'node:fs';
import path from 'node:path';
import { accountFor } from './pages/world.js';

export class Users {
  constructor(seed, stateDir) {
    this.seed = seed;
    this.file = path.join(stateDir, 'x', 'users.json');
    this.byId = new Map();
    try {
      const saved = JSON.parse(fs.readFileSync(this.file, 'utf8'));
      for (const handle of Array.isArray(saved.handles) ? saved.handles : []) {
        if (typeof handle === 'string') this._add(handle);
      }
    } catch (e) {
      if (e.code !== 'ENOENT') throw new Error(`cannot read ${this.file}: ${e.message}`);
    }
  }

  _add(handle) {
    const account = accountFor(this.seed, handle);
    this.byId.set(account.userId, account);
    return account;
  }

  /** Records a sign-in and gives the account. */
  signIn(handle) {
    const known = accountFor(this.seed, handle);
    if (this.byId.has(known.userId)) return this.byId.get(known.userId);
    const account = this._add(handle);
    fs.mkdirSync(path.dirname(this.file), { recursive: true });
    const tmp = `${this.file}.tmp`;
    fs.writeFileSync(tmp, JSON.stringify({ handles: [...this.byId.values()].map((a) => a.handle) }, null, 2));
    fs.renameSync(tmp, this.file);
    return account;
  }

  byUserId(userId) {
    return this.byId.get(userId) ?? null;
  }
}
