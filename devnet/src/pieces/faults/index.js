// Piece "faults": the fault switch, started last so that every piece's faults are registered.
import { createFaultServer } from '../../faults/server.js';
import { loadConfig } from '../../config.js';

export const order = 90;

export async function start(ctx) {
  const config = ctx.config ?? loadConfig();
  if (!ctx.faultRegistry) throw new Error('the fault switch needs the orchestrator\'s fault registry');
  const cluster = ctx.pieces.postgres?.cluster;
  const server = createFaultServer({
    registry: ctx.faultRegistry,
    readLogs: cluster ? (limit) => cluster.rows(limit) : undefined,
    status: () => ({
      pieces: Object.fromEntries(Object.entries(ctx.pieces).map(([name, info]) => [name, info?.listen ?? {}])),
    }),
    log: (...a) => ctx.log('faults', ...a),
  });
  const port = await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(config.ports.faults, ctx.host, () => resolve(server.address().port));
  });
  return {
    info: { listen: { 'fault switch': `http://${ctx.host}:${port}` }, port },
    stop: () =>
      new Promise((resolve) => {
        server.close(() => resolve());
        server.closeAllConnections();
      }),
  };
}
