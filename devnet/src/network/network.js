// What the canisters do with gateway connections: the RPC canister confirms a
// new connection with "Client connect open"; registered nodes (connections to
// the node canister) receive scraping tasks on a fixed cadence; a result
// announced on the RPC connection, naming the user's NODE connection and a
// stored file of the user whose content is what the page holds, earns the
// reward of the task it answers, announced with a "NOTIFICATION" and written
// to the reward history. Speed reports are taken on the NODE connection only.
import { formatMilli } from '../canisters/ledger.js';
import { checkResult } from './result_check.js';

export const CONNECT_OPEN = 'Client connect open';

/** Points per task kind, in thousandths. */
export const REWARD_MILLI = {
  TWITTER_POST: 2500n,
  TWITTER_PROFILE: 2000n,
  TWITTER_FOLLOW_LIST: 1500n,
};
const OTHER_REWARD_MILLI = 1000n;
const KIND_ORDER = ['TWITTER_POST', 'TWITTER_PROFILE', 'TWITTER_FOLLOW_LIST'];
const FIRST_TASK_DELAY_MS = 5000;
const MAX_VERDICTS = 50;

export function rewardFor(type) {
  return REWARD_MILLI[type] ?? OTHER_REWARD_MILLI;
}

/** Orders tasks so that consecutive tasks cycle through the kinds, each kind through its pages. */
export function taskCycle(tasks) {
  const byKind = new Map();
  for (const t of tasks ?? []) {
    if (!t || typeof t.type !== 'string' || typeof t.url !== 'string') continue;
    if (!byKind.has(t.type)) byKind.set(t.type, []);
    byKind.get(t.type).push('expected' in t ? { type: t.type, url: t.url, expected: t.expected } : { type: t.type, url: t.url });
  }
  const kinds = [...byKind.keys()].sort((a, b) => {
    const ia = KIND_ORDER.indexOf(a);
    const ib = KIND_ORDER.indexOf(b);
    return (ia < 0 ? KIND_ORDER.length : ia) - (ib < 0 ? KIND_ORDER.length : ib) || a.localeCompare(b);
  });
  const longest = Math.max(0, ...[...byKind.values()].map((l) => l.length));
  const cycle = [];
  for (let i = 0; i < longest; i++) {
    for (const k of kinds) {
      const list = byKind.get(k);
      if (i < list.length) cycle.push(list[i]);
    }
  }
  return cycle;
}

const nowNs = () => BigInt(Date.now()) * 1_000_000n;

export class NodeNetwork {
  /**
   * `expectedOf(task)` is what the task's page holds: the records (JSON value)
   * of a collecting kind, the cleaned markup of a plain page; undefined when unknown.
   */
  constructor({ ledger, canisterIds, tasks = [], intervalMs = 30_000, taskTimeoutMs = 120_000, expectedOf = (task) => task.expected, log = () => {} }) {
    this.ledger = ledger;
    this.ids = canisterIds;
    this.cycle = taskCycle(tasks);
    this.cursor = 0;
    this.intervalMs = intervalMs;
    this.taskTimeoutMs = taskTimeoutMs;
    this.log = log;
    this.expectedOf = expectedOf;
    this.verdicts = []; // the last judged results, newest last
    this.nodes = new Set();
    this.rpcs = new Set();
    this.pending = new Map(); // principal → [{jobID, type, url, assignedAtNs, sentAt}]
    this.speed = new Map(); // principal → last network quality report
    this.timer = null;
    this.firstTaskTimers = new Set();
  }

  start() {
    if (this.cycle.length === 0) {
      this.log('no scraping tasks configured: none will be dispatched');
      return;
    }
    this.timer = setInterval(() => this.tick(), this.intervalMs);
    this.timer.unref?.();
  }

  stop() {
    clearInterval(this.timer);
    this.timer = null;
    for (const t of this.firstTaskTimers) clearTimeout(t);
    this.firstTaskTimers.clear();
  }

  onOpen(conn) {
    if (conn.canisterId === this.ids.rpc) {
      this.rpcs.add(conn);
      conn.send({ message: CONNECT_OPEN }, 'CONNECT');
    } else if (conn.canisterId === this.ids.node) {
      this.nodes.add(conn);
      // A new node need not wait a whole round for its first task.
      if (this.timer) {
        const t = setTimeout(() => {
          this.firstTaskTimers.delete(t);
          if (this.nodes.has(conn) && conn.isOpen && this.pendingOf(conn.principal).length === 0) {
            this.assign(conn, this.nextTask());
          }
        }, Math.min(FIRST_TASK_DELAY_MS, this.intervalMs));
        this.firstTaskTimers.add(t);
      }
    }
  }

  onClose(conn) {
    this.nodes.delete(conn);
    this.rpcs.delete(conn);
  }

  onMessage(conn, message) {
    switch (message.text) {
      case 'TWITTER_SCRAPE_RESULT':
        this.onResult(conn, message);
        break;
      case 'INTERNET_SPEED_TEST':
        this.onSpeedReport(conn, message);
        break;
      default:
        this.log(`ignored message "${message.text}" from client ${conn.clientId}`);
    }
  }

  onSpeedReport(conn, message) {
    if (conn.canisterId !== this.ids.node) {
      this.log(`network quality report from client ${conn.clientId} refused: reports are taken on the NODE connection only`);
      return;
    }
    try {
      const report = JSON.parse(message.data);
      if (report && typeof report === 'object') this.speed.set(conn.principal, { ...report, at: Date.now() });
    } catch {
      this.log(`unreadable network quality report from client ${conn.clientId}`);
    }
  }

  pendingOf(principal) {
    const now = Date.now();
    const list = (this.pending.get(principal) ?? []).filter((t) => now - t.sentAt < this.taskTimeoutMs);
    this.pending.set(principal, list);
    return list;
  }

  nextTask() {
    const task = this.cycle[this.cursor % this.cycle.length];
    this.cursor += 1;
    return task;
  }

  /** Sends one task to a node connection and remembers it as pending for its user. */
  assign(conn, task) {
    const job = { ...task, jobID: this.ledger.nextJobId(), assignedAtNs: nowNs(), sentAt: Date.now() };
    this.pendingOf(conn.principal).push(job);
    conn.send({ function: 'TWITTER_SCRAPE', type: job.type, url: job.url, jobID: job.jobID }, 'TWITTER_SCRAPE');
    this.log(`task ${job.jobID} ${job.type} ${job.url} → client ${conn.clientId}`);
    return job;
  }

  /** One round of the cadence: every node whose user has no pending task gets the next task. */
  tick() {
    if (this.cycle.length === 0) return;
    for (const conn of this.nodes) {
      if (conn.isOpen && this.pendingOf(conn.principal).length === 0) this.assign(conn, this.nextTask());
    }
  }

  /** Dispatches a task now (fault switch); returns the jobs sent. */
  dispatch({ principal, type, url } = {}) {
    const targets = [...this.nodes].filter((c) => c.isOpen && (principal === undefined || c.principal === principal));
    const jobs = [];
    for (const conn of targets) {
      let task;
      if (type !== undefined || url !== undefined) {
        if (typeof type !== 'string' || typeof url !== 'string') throw new Error('"type" and "url" go together');
        task = this.cycle.find((t) => t.type === type && t.url === url) ?? { type, url };
      } else {
        if (this.cycle.length === 0) throw new Error('no tasks configured');
        task = this.nextTask();
      }
      jobs.push(this.assign(conn, task));
    }
    return jobs;
  }

  /** Records why a result earned or did not earn, and logs it. */
  verdict(conn, message, fields) {
    const entry = {
      at: Date.now(),
      clientId: conn.clientId.toString(),
      principal: conn.principal,
      data: message.data.slice(0, 40),
      nodeClientId: message.nodeClientId === null ? null : message.nodeClientId.toString(),
      ...fields,
    };
    this.verdicts.push(entry);
    if (this.verdicts.length > MAX_VERDICTS) this.verdicts.shift();
    if (!entry.rewarded) this.log(`result from client ${conn.clientId} not rewarded: ${entry.reason}`);
  }

  onResult(conn, message) {
    const refuse = (reason, extra = {}) => this.verdict(conn, message, { rewarded: false, reason, ...extra });
    if (conn.canisterId !== this.ids.rpc) return refuse('results are taken on the RPC connection only');
    const node = this.nodeConnectionOf(conn.principal, message.nodeClientId);
    if (!node) {
      return refuse(`node_client_id ${message.nodeClientId ?? 'null'} is not a NODE connection of ${conn.principal}`);
    }
    const fileIdText = message.data.trim();
    if (!/^\d{1,10}$/.test(fileIdText)) return refuse(`does not name a file id: ${JSON.stringify(message.data.slice(0, 40))}`);
    const fileId = Number(fileIdText);
    const file = this.ledger.file(fileId);
    if (!file) return refuse(`file ${fileId} is not stored`, { fileId });
    if (file.owner !== conn.principal) return refuse(`file ${fileId} belongs to another user`, { fileId });
    if (file.rewarded) return refuse(`file ${fileId} was already rewarded`, { fileId });
    const job = this.pendingOf(conn.principal).shift();
    if (!job) return refuse('answers no pending task', { fileId });
    // The task is answered either way: a wrong answer does not keep it open.
    const check = checkResult({ task: job, file, content: this.ledger.fileContent(fileId), expected: this.expectedOf(job) });
    if (!check.ok) return refuse(check.reason, { fileId, jobID: job.jobID, type: job.type });
    const milli = rewardFor(job.type);
    const row = this.ledger.grantReward({
      fileId,
      principalText: conn.principal,
      milli,
      jobType: job.type,
      jobID: job.jobID,
      target: job.url,
      assignedAtNs: job.assignedAtNs,
      completeAtNs: nowNs(),
    });
    if (!row) {
      this.pendingOf(conn.principal).unshift(job);
      return refuse(`file ${fileId} was already rewarded`, { fileId });
    }
    const notification = {
      function: 'NOTIFICATION',
      type: job.type,
      balance: formatMilli(this.ledger.balanceMilli(conn.principal)),
      todaysEarning: formatMilli(this.ledger.todaysEarningMilli(conn.principal)),
      earning: formatMilli(milli),
    };
    node.send(notification, 'NOTIFICATION');
    this.verdict(conn, message, { rewarded: true, fileId, jobID: job.jobID, type: job.type, earning: notification.earning });
    this.log(`reward ${notification.earning} for ${job.jobID} to ${conn.principal}`);
  }

  /** The open NODE connection of the user with this client id, if any. */
  nodeConnectionOf(principal, nodeClientId) {
    if (nodeClientId === null) return undefined;
    return [...this.nodes].find((c) => c.isOpen && c.principal === principal && c.clientId === nodeClientId);
  }
}
