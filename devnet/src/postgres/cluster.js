// A PostgreSQL cluster of the local network's own, under the state folder,
// run with Debian's server binaries. The server refuses to run as root, so
// when we are root its commands run as the `postgres` system user on a folder
// that user owns. It listens on 127.0.0.1 only (no Unix socket).
//
// Two roles: an administrator (used by the devnet itself to create the schema
// and read rows) and the client role, which may only insert into `logs`.
import { execFile } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import pg from 'pg';
import { freePort } from '../lib/free_port.js';

const DEFAULT_BIN = '/usr/lib/postgresql/15/bin';
// Port 0 asks for a free port; this many are tried when another process takes one first.
const PORT_ATTEMPTS = 5;
const EXTERNAL_BASE = '/var/tmp/norvane-devnet-postgres';
const ALNUM = 'abcdefghijklmnopqrstuvwxyz0123456789';
const ALNUM_MIXED = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789';

export const LOGS_TABLE_SQL = `CREATE TABLE IF NOT EXISTS logs (
  id serial PRIMARY KEY,
  created_at timestamptz NOT NULL DEFAULT now(),
  principal_id text NULL,
  log_level text,
  message text,
  stacktrace text NULL
)`;

// The fault "the next INSERT into logs fails": every INSERT statement draws a
// number from a sequence (which a failed transaction does not roll back) and
// fails while that number is at most `fail_through`.
export const INSERT_FAULT_SQL = [
  `CREATE SEQUENCE IF NOT EXISTS devnet_insert_draws`,
  `CREATE TABLE IF NOT EXISTS devnet_insert_fault (id int PRIMARY KEY CHECK (id = 1), fail_through bigint NOT NULL)`,
  `INSERT INTO devnet_insert_fault (id, fail_through) VALUES (1, 0) ON CONFLICT (id) DO NOTHING`,
  `REVOKE ALL ON devnet_insert_fault, devnet_insert_draws FROM PUBLIC`,
  `CREATE OR REPLACE FUNCTION devnet_insert_fault_check() RETURNS trigger
     LANGUAGE plpgsql SECURITY DEFINER SET search_path = public AS $$
   BEGIN
     IF nextval('devnet_insert_draws') <= (SELECT fail_through FROM devnet_insert_fault WHERE id = 1) THEN
       RAISE EXCEPTION 'insert into logs refused by the devnet fault switch';
     END IF;
     RETURN NULL;
   END $$`,
  `CREATE OR REPLACE TRIGGER devnet_insert_fault BEFORE INSERT ON logs
     FOR EACH STATEMENT EXECUTE FUNCTION devnet_insert_fault_check()`,
];

function randomText(alphabet, length) {
  let out = '';
  while (out.length < length) {
    const byte = crypto.randomBytes(1)[0];
    // Rejection sampling keeps every character equally likely.
    if (byte < 256 - (256 % alphabet.length)) out += alphabet[byte % alphabet.length];
  }
  return out;
}

function run(file, args, { asUser } = {}) {
  const [cmd, argv] = asUser ? ['runuser', ['-u', asUser, '--', file, ...args]] : [file, args];
  return new Promise((resolve, reject) => {
    execFile(cmd, argv, { timeout: 30_000 }, (error, stdout, stderr) => {
      if (error) {
        error.message = `${path.basename(file)} failed: ${(stderr || stdout || error.message).trim()}`;
        reject(error);
      } else resolve({ stdout, stderr });
    });
  });
}

export class PostgresCluster {
  constructor({ stateDir, port, host = '127.0.0.1', database = 'norvane_logs', binDir, log = () => {}, pickPort = freePort }) {
    this.stateDir = stateDir;
    this.locationFile = path.join(stateDir, 'postgres-location');
    this.setRoot(this.recordedRoot() ?? path.join(stateDir, 'postgres'));
    this.credentialsFile = path.join(stateDir, 'postgres-credentials.json');
    this.port = port;
    this.host = host;
    this.database = database;
    this.binDir = binDir || process.env.DEVNET_PG_BIN || DEFAULT_BIN;
    this.log = log;
    this.pickPort = pickPort;
    this.asUser = process.getuid?.() === 0 ? 'postgres' : undefined;
  }

  /** The outside folder recorded by an earlier start; only a folder directly below EXTERNAL_BASE counts. */
  recordedRoot() {
    if (!fs.existsSync(this.locationFile)) return undefined;
    const root = path.resolve(fs.readFileSync(this.locationFile, 'utf8').trim());
    return path.dirname(root) === EXTERNAL_BASE ? root : undefined;
  }

  setRoot(root) {
    this.root = root;
    this.dataDir = path.join(root, 'data');
    this.logFile = path.join(root, 'server.log');
  }

  /** The cluster's folder when it lives outside the state folder, else undefined. */
  externalRoot() {
    return path.dirname(this.root) === EXTERNAL_BASE ? this.root : undefined;
  }

  bin(name) {
    return path.join(this.binDir, name);
  }

  credentials() {
    if (fs.existsSync(this.credentialsFile)) return JSON.parse(fs.readFileSync(this.credentialsFile, 'utf8'));
    const creds = {
      adminUser: 'devnet_admin',
      adminPassword: randomText(ALNUM_MIXED, 32),
      clientUser: `nv${randomText(ALNUM, 6)}`,
      clientPassword: randomText(ALNUM_MIXED, 16),
    };
    fs.writeFileSync(this.credentialsFile, JSON.stringify(creds), { mode: 0o600 });
    return creds;
  }

  async prepareFolder() {
    for (const tool of ['initdb', 'pg_ctl', 'postgres']) {
      if (!fs.existsSync(this.bin(tool))) {
        throw new Error(`PostgreSQL server program ${this.bin(tool)} not found: install Debian's postgresql (15) or set DEVNET_PG_BIN`);
      }
    }
    if (!this.asUser) {
      fs.mkdirSync(this.root, { recursive: true, mode: 0o700 });
      return;
    }
    // The postgres user must reach its folder through the state folder.
    const mode = fs.statSync(this.stateDir).mode & 0o777;
    if ((mode & 0o001) === 0) fs.chmodSync(this.stateDir, mode | 0o711);
    if (!this.externalRoot() && !(await this.postgresCanReach(this.stateDir))) {
      // A state folder below a private folder (such as /root): the cluster lives
      // in a folder of its own outside, named after the state folder.
      const id = crypto.createHash('sha256').update(path.resolve(this.stateDir)).digest('hex').slice(0, 16);
      fs.mkdirSync(EXTERNAL_BASE, { recursive: true, mode: 0o711 });
      fs.chmodSync(EXTERNAL_BASE, 0o711);
      this.setRoot(path.join(EXTERNAL_BASE, id));
      fs.writeFileSync(this.locationFile, `${this.root}\n`);
      this.log(`the postgres user cannot reach ${this.stateDir}; the cluster lives in ${this.root}`);
    }
    fs.mkdirSync(this.root, { recursive: true, mode: 0o700 });
    await run('/bin/chown', ['-R', 'postgres:postgres', this.root]);
    if (!(await this.postgresCanReach(this.root, '-w'))) {
      throw new Error(`the postgres user cannot write ${this.root}: make its parent folders traversable (o+x)`);
    }
  }

  async postgresCanReach(dir, test = '-x') {
    try {
      await run('/usr/bin/test', [test, dir], { asUser: this.asUser });
      return true;
    } catch {
      return false;
    }
  }

  /** Removes a cluster folder kept outside the state folder (reset). */
  removeExternalFolder() {
    const root = this.externalRoot();
    if (root) fs.rmSync(root, { recursive: true, force: true });
  }

  async initIfNeeded(creds) {
    if (fs.existsSync(path.join(this.dataDir, 'PG_VERSION'))) return false;
    const pwfile = path.join(this.root, 'initdb.pw');
    fs.writeFileSync(pwfile, `${creds.adminPassword}\n`, { mode: 0o600 });
    if (this.asUser) await run('/bin/chown', ['postgres:postgres', pwfile]);
    try {
      await run(
        this.bin('initdb'),
        [
          '-D', this.dataDir,
          '-U', creds.adminUser,
          `--pwfile=${pwfile}`,
          '--auth-local=reject',
          '--auth-host=scram-sha-256',
          '-E', 'UTF8',
          '--locale=C',
          '--no-sync',
        ],
        { asUser: this.asUser },
      );
    } finally {
      fs.rmSync(pwfile, { force: true });
    }
    return true;
  }

  async isRunning() {
    try {
      await run(this.bin('pg_ctl'), ['-D', this.dataDir, 'status'], { asUser: this.asUser });
      return true;
    } catch {
      return false;
    }
  }

  /**
   * Starts the server on its port. With port 0 it takes a free one, and another if some other
   * process binds that port first; the port it got stays for every later start.
   */
  async startServer() {
    if (this.port !== 0) return this.startServerOn(this.port);
    for (let attempt = 1; ; attempt++) {
      const port = await this.pickPort(this.host);
      try {
        await this.startServerOn(port);
        this.port = port;
        return;
      } catch (e) {
        if (!e.addressInUse || attempt === PORT_ATTEMPTS) throw e;
        this.log(`port ${port} was taken before PostgreSQL could bind it; trying another`);
      }
    }
  }

  async startServerOn(port) {
    const options = [
      `-c listen_addresses=${this.host}`,
      `-p ${port}`,
      "-c unix_socket_directories=''",
      '-c shared_buffers=16MB',
      '-c max_connections=40',
      '-c log_min_messages=warning',
    ].join(' ');
    const logSize = () => (fs.existsSync(this.logFile) ? fs.statSync(this.logFile).size : 0);
    const logStart = logSize();
    try {
      await run(
        this.bin('pg_ctl'),
        ['-D', this.dataDir, '-l', this.logFile, '-o', options, '-w', '-t', '20', 'start'],
        { asUser: this.asUser },
      );
    } catch (e) {
      const written = logSize() > logStart ? fs.readFileSync(this.logFile).subarray(logStart).toString('utf8').trim() : '';
      const tail = written.split('\n').slice(-3).join(' | ');
      const failure = new Error(`PostgreSQL did not start on ${this.host}:${port}: ${tail || e.message}`);
      failure.addressInUse = /Address already in use/.test(written);
      throw failure;
    }
  }

  async stopServer() {
    if (!(await this.isRunning())) return;
    await run(this.bin('pg_ctl'), ['-D', this.dataDir, '-m', 'fast', '-w', '-t', '20', 'stop'], {
      asUser: this.asUser,
    });
  }

  adminClient(database = this.database) {
    const creds = this.credentials();
    return new pg.Client({
      host: this.host,
      port: this.port,
      user: creds.adminUser,
      password: creds.adminPassword,
      database,
      connectionTimeoutMillis: 5000,
    });
  }

  async withAdmin(fn, database) {
    const client = this.adminClient(database);
    await client.connect();
    try {
      return await fn(client);
    } finally {
      await client.end();
    }
  }

  async ensureSchema(creds) {
    await this.withAdmin(async (c) => {
      const { rowCount } = await c.query('SELECT 1 FROM pg_database WHERE datname = $1', [this.database]);
      if (rowCount === 0) await c.query(`CREATE DATABASE ${c.escapeIdentifier(this.database)}`);
      const role = await c.query('SELECT 1 FROM pg_roles WHERE rolname = $1', [creds.clientUser]);
      const user = c.escapeIdentifier(creds.clientUser);
      const password = c.escapeLiteral(creds.clientPassword);
      if (role.rowCount === 0) await c.query(`CREATE ROLE ${user} LOGIN PASSWORD ${password}`);
      else await c.query(`ALTER ROLE ${user} LOGIN PASSWORD ${password}`);
    }, 'postgres');
    await this.withAdmin(async (c) => {
      const user = c.escapeIdentifier(creds.clientUser);
      await c.query(LOGS_TABLE_SQL);
      await c.query(`REVOKE ALL ON logs FROM PUBLIC`);
      await c.query(`GRANT CONNECT ON DATABASE ${c.escapeIdentifier(this.database)} TO ${user}`);
      await c.query(`GRANT USAGE ON SCHEMA public TO ${user}`);
      await c.query(`GRANT INSERT ON logs TO ${user}`);
      await c.query(`GRANT USAGE ON SEQUENCE logs_id_seq TO ${user}`);
      for (const sql of INSERT_FAULT_SQL) await c.query(sql);
    });
  }

  /** The next `count` INSERT statements into `logs` fail (0: none does); returns how many will. */
  async failInserts(count) {
    return this.withAdmin(async (c) => {
      const { rows } = await c.query(
        `UPDATE devnet_insert_fault SET fail_through = CASE WHEN $1::bigint = 0 THEN 0 ELSE nextval('devnet_insert_draws') + $1::bigint END WHERE id = 1 RETURNING fail_through`,
        [count],
      );
      return rows.length ? count : 0;
    });
  }

  /** How many of the next INSERT statements into `logs` will fail. */
  async pendingInsertFailures() {
    return this.withAdmin(async (c) => {
      const { rows } = await c.query(
        `SELECT GREATEST(0, f.fail_through - CASE WHEN s.is_called THEN s.last_value ELSE s.last_value - 1 END) AS n
           FROM devnet_insert_fault f, devnet_insert_draws s WHERE f.id = 1`,
      );
      return Number(rows[0]?.n ?? 0);
    });
  }

  /** Creates (first time), starts and prepares the cluster; returns the client's credentials. */
  async start() {
    await this.prepareFolder();
    const creds = this.credentials();
    const created = await this.initIfNeeded(creds);
    if (await this.isRunning()) {
      this.log('a server of this state folder is still running (earlier run?); restarting it');
      await this.stopServer();
    }
    await this.startServer();
    await this.ensureSchema(creds);
    this.log(`${created ? 'created and ' : ''}started PostgreSQL on ${this.host}:${this.port}`);
    return { user: creds.clientUser, password: creds.clientPassword };
  }

  /** The rows of `logs`, oldest first (at most `limit`). */
  async rows(limit = 1000) {
    return this.withAdmin(async (c) => {
      const { rows } = await c.query(
        'SELECT id, created_at, principal_id, log_level, message, stacktrace FROM logs ORDER BY id LIMIT $1',
        [limit],
      );
      return rows.map((r) => ({ ...r, created_at: r.created_at.toISOString() }));
    });
  }
}
