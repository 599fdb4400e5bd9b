// Piece "postgres": the remote log database with its `logs` table.
import { PostgresCluster } from '../../postgres/cluster.js';
import { loadConfig } from '../../config.js';

/** The pieces this one needs; it starts side by side with the others. */
export const after = [];

export const order = 40;

export async function start(ctx) {
  const config = ctx.config ?? loadConfig();
  const cluster = new PostgresCluster({
    stateDir: ctx.stateDir,
    port: config.ports.postgres,
    host: ctx.host,
    database: config.postgresDb,
    log: (...a) => ctx.log('postgres', ...a),
  });
  const client = await cluster.start();
  const { port } = cluster;
  let available = true;
  ctx.registerFault?.(
    'postgres',
    async (body = {}) => {
      if (body.action === 'fail_insert') {
        const count = body.count ?? 1;
        if (!Number.isInteger(count) || count < 0) {
          const e = new Error('"count" must be a nat (0 clears)');
          e.status = 400;
          throw e;
        }
        await cluster.failInserts(count);
      } else if (body.action === 'stop') {
        await cluster.stopServer();
        available = false;
      } else if (body.action === 'start') {
        await cluster.startServer();
        available = true;
      } else if (body.action !== 'status') {
        const e = new Error('"action" must be fail_insert, stop, start or status');
        e.status = 400;
        throw e;
      }
      const running = await cluster.isRunning();
      return { running, failingInserts: running ? await cluster.pendingInsertFailures() : null };
    },
    {
      description:
        'the log database: {"action":"fail_insert","count"?} (the next INSERT statements into logs fail; 0 clears) | ' +
        '{"action":"stop"} | {"action":"start"} | {"action":"status"}',
      reset: async () => {
        if (!available) {
          await cluster.startServer();
          available = true;
        }
        await cluster.failInserts(0);
      },
    },
  );
  return {
    info: {
      listen: { postgres: `postgresql://${ctx.host}:${port}/${config.postgresDb}` },
      port,
      database: config.postgresDb,
      cluster,
      secrets: {
        NORVANE_POSTGRES_USER: client.user,
        NORVANE_POSTGRES_PASSWORD: client.password,
      },
    },
    stop: () => cluster.stopServer(),
  };
}
