// The node canister's HTTP interface: GET /getUserData answers the account
// summary of the principal named in the Authorization header. A principal is
// known once it has called the node canister; anyone else gets 401. With open
// accounts (the run command's devnet) any principal gets an account on first sight.
import http from 'node:http';
import { sha256 } from '@noble/hashes/sha2';
import { bytesToHex, utf8ToBytes } from '@noble/hashes/utils';
import { Principal } from '@dfinity/principal';
import { formatMilli } from './ledger.js';

function json(res, status, value) {
  const body = Buffer.from(JSON.stringify(value));
  res.writeHead(status, { 'Content-Type': 'application/json', 'Content-Length': body.length });
  res.end(body);
}

export function referralCodeOf(principalText) {
  return bytesToHex(sha256(utf8ToBytes(`referral:${principalText}`))).slice(0, 8).toUpperCase();
}

export function userData(ledger, principalText) {
  return {
    user_principal_id: principalText,
    balance: formatMilli(ledger.balanceMilli(principalText)),
    todaysEarnings: formatMilli(ledger.todaysEarningMilli(principalText)),
    referralCode: referralCodeOf(principalText),
    totalReferral: '0',
  };
}

export function createNodeHttpServer({ ledger, openAccounts = false }) {
  return http.createServer((req, res) => {
    const url = new URL(req.url, 'http://node');
    if (url.pathname !== '/getUserData') return json(res, 404, { error: 'not found' });
    if (req.method !== 'GET') return json(res, 405, { error: 'method not allowed' });
    const auth = (req.headers.authorization ?? '').trim();
    let principal;
    try {
      principal = Principal.fromText(auth);
    } catch {
      return json(res, 401, { error: 'Unauthorized: the Authorization header must hold a principal id' });
    }
    const text = principal.toText();
    if (openAccounts && !principal.isAnonymous()) ledger.rememberPrincipal(text);
    if (principal.isAnonymous() || !ledger.isKnown(text)) {
      return json(res, 401, { error: 'Unauthorized: unknown principal' });
    }
    return json(res, 200, userData(ledger, text));
  });
}
