// Piece "gateway": the WebSocket gateway at /ic-gateway and the network logic
// behind it (connection confirmation, task cadence, rewards).
import { Gateway, GATEWAY_PATH } from '../../gateway/gateway.js';
import { gatewayFaultHandler } from '../../gateway/faults.js';
import { NodeNetwork } from '../../network/network.js';
import { loadConfig } from '../../config.js';

/** The pieces this one needs; it starts side by side with the others. */
export const after = ['x', 'replica'];

export const order = 60;

function scrapeTasks(xInfo) {
  const tasks = xInfo?.tasks ?? xInfo?.info?.tasks;
  return Array.isArray(tasks) ? tasks : [];
}

export async function start(ctx) {
  const config = ctx.config ?? loadConfig();
  const replica = ctx.pieces.replica;
  if (!replica) throw new Error('the gateway needs the replica piece');
  const log = (...args) => ctx.log('gateway', ...args);
  const network = new NodeNetwork({
    ledger: replica.ledger,
    canisterIds: replica.canisterIds,
    tasks: scrapeTasks(ctx.pieces.x),
    intervalMs: config.taskIntervalMs,
    taskTimeoutMs: config.taskTimeoutMs,
    expectedOf: (task) => (ctx.pieces.x?.expect ? ctx.pieces.x.expect(task) : task.expected),
    log,
  });
  const gateway = new Gateway({
    registry: replica.registry,
    network,
    registrationTimeoutMs: config.registrationTimeoutMs,
    log,
  });
  const port = await gateway.listen(config.ports.gateway, ctx.host);
  network.start();
  ctx.registerFault?.('gateway', gatewayFaultHandler({ gateway, network, canisterIds: replica.canisterIds }), {
    description:
      'gateway connections: {"action":"list"} | {"action":"close","principal"?,"canister"?:"rpc"|"node"|id,"code"?} | ' +
      '{"action":"drop","count"?} | {"action":"reorder"} | {"action":"send","kind":"message"|"garbage"|"text"|"didl_text"|"no_val"|"bad_sequence_type","data"?,"sequenceNum"?} | ' +
      '{"action":"dispatch","principal"?,"type"?,"url"?} | {"action":"cut"} (no close frame) | {"action":"refuse_upgrade","status"?,"count"?}',
    reset: () => gateway.resetFaults(),
  });
  return {
    info: {
      listen: { gateway: `ws://${ctx.host}:${port}${GATEWAY_PATH}` },
      port,
      url: `ws://${ctx.host}:${port}${GATEWAY_PATH}`,
      gateway,
      network,
    },
    stop: async () => {
      ctx.faultRegistry?.unregister?.('gateway');
      network.stop();
      await gateway.close();
    },
  };
}
