// The three canisters of the network: node, RPC and storage. Each exposes the
// methods of the canister interface that it serves; a method gets the caller's
// principal and the decoded Candid arguments.
import { Principal } from '@dfinity/principal';

/** A canister-side rejection of a call. */
export class CanisterReject extends Error {
  constructor(message, { code = 5, errorCode = 'IC0503' } = {}) {
    super(message);
    this.rejectCode = code;
    this.errorCode = errorCode;
  }
}

const MAX_FILE_BYTES = 2 * 1024 * 1024;

function requireSignedIn(caller) {
  if (caller.isAnonymous()) throw new CanisterReject('anonymous callers are not allowed');
}

function wsRegister(registry, canisterId) {
  return (caller, key) => {
    requireSignedIn(caller);
    if (!(key instanceof Uint8Array) || key.length !== 32) {
      throw new CanisterReject('ws_register expects the 32-byte raw Ed25519 public key');
    }
    return registry.register({ canisterId: canisterId.toText(), principal: caller.toText(), publicKey: key });
  };
}

function rewardRecord(row) {
  return {
    completeAt: BigInt(row.completeAt),
    reward: Number(BigInt(row.milli)) / 1000,
    assignedAt: BigInt(row.assignedAt),
    jobType: row.jobType,
    jobID: row.jobID,
    user_principal_id: row.user_principal_id,
    state: row.state,
    target: row.target,
  };
}

export function createCanisters({ ids, ledger, registry }) {
  const node = {
    name: 'node',
    id: Principal.fromText(ids.node),
    onCall: (caller) => {
      if (!caller.isAnonymous()) ledger.rememberPrincipal(caller.toText());
    },
    methods: {
      whoami: (caller) => caller,
      ws_register: wsRegister(registry, Principal.fromText(ids.node)),
      getUserRewardHistory: (caller, principalText) => {
        // The history is the caller's own; asking for anyone else's is refused.
        if (caller.isAnonymous() || caller.toText() !== principalText) {
          return { err: 'Unauthorized: the reward history can only be read by its owner' };
        }
        return { ok: ledger.rewardsOf(principalText).map(rewardRecord) };
      },
    },
  };

  const rpc = {
    name: 'rpc',
    id: Principal.fromText(ids.rpc),
    methods: {
      ws_register: wsRegister(registry, Principal.fromText(ids.rpc)),
    },
  };

  const storage = {
    name: 'storage',
    id: Principal.fromText(ids.storage),
    methods: {
      uploadFile: (caller, meta, chunks) => {
        if (caller.isAnonymous()) return { err: 'anonymous callers cannot upload files' };
        const total = chunks.reduce((n, c) => n + c.length, 0);
        if (total > MAX_FILE_BYTES) return { err: `file too large: ${total} bytes, at most ${MAX_FILE_BYTES}` };
        if (BigInt(meta.size) !== BigInt(total)) {
          return { err: `size mismatch: the description says ${meta.size} bytes, the content has ${total}` };
        }
        const content = Buffer.concat(chunks.map((c) => Buffer.from(c)));
        const id = ledger.addFile(
          {
            name: meta.name,
            size: meta.size.toString(),
            content_type: meta.content_type,
            created_at: meta.created_at.toString(),
            modified_at: meta.modified_at.toString(),
          },
          content,
          caller.toText(),
        );
        return { ok: id };
      },
      getFile: (_caller, id) => {
        const f = ledger.file(id);
        if (!f) return [];
        return [
          {
            name: f.name,
            size: BigInt(f.size),
            content_type: f.content_type,
            created_at: BigInt(f.created_at),
            modified_at: BigInt(f.modified_at),
          },
        ];
      },
      getFileContent: (_caller, id) => {
        const content = ledger.fileContent(id);
        if (content === undefined) return { err: `File ${id} not found` };
        try {
          return { ok: new TextDecoder('utf-8', { fatal: true }).decode(content) };
        } catch {
          return { err: `File ${id} is not UTF-8 text` };
        }
      },
    },
  };

  const all = [node, rpc, storage];
  return {
    node,
    rpc,
    storage,
    byId(text) {
      return all.find((c) => c.id.toText() === text);
    },
    all,
  };
}
