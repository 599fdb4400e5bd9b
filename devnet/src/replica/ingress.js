// Ingress history: the status of every call the replica has accepted, kept
// until a while after the call's expiry, as `request_status` in the state tree.
import { bytesToHex, utf8ToBytes } from '@noble/hashes/utils';
import { leb128 } from '../lib/hash_tree.js';

const KEEP_AFTER_EXPIRY_NS = 5n * 60n * 1_000_000_000n;

export class IngressHistory {
  constructor() {
    this.records = new Map();
  }

  get(requestId) {
    return this.records.get(bytesToHex(requestId));
  }

  put(requestId, record) {
    this.records.set(bytesToHex(requestId), record);
    return record;
  }

  prune(nowNs) {
    for (const [key, record] of this.records) {
      if (record.expiry + KEEP_AFTER_EXPIRY_NS < nowNs) this.records.delete(key);
    }
  }

  /** The `request_status/<id>` entries of the state tree for one request. */
  static statusEntries(requestId, record) {
    const fields = [['status', utf8ToBytes(record.status)]];
    if (record.status === 'replied') fields.push(['reply', record.reply]);
    if (record.status === 'rejected') {
      fields.push(['reject_code', leb128(record.rejectCode)]);
      fields.push(['reject_message', utf8ToBytes(record.rejectMessage)]);
      fields.push(['error_code', utf8ToBytes(record.errorCode)]);
    }
    return [requestId, fields];
  }
}
