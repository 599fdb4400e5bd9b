// Judges a delivered result against what the page holds. The stored file is
// read back as the client wrote it: UTF-8 bytes of one JSON string literal
// holding the result text. For the collecting kinds that text is JSON (an
// array of records, or null when the page script failed) and is compared as
// JSON; for a plain page it is the cleaned markup, compared as text.
import { isDeepStrictEqual } from 'node:util';

export const COLLECTING_KINDS = new Set(['TWITTER_POST', 'TWITTER_PROFILE', 'TWITTER_FOLLOW_LIST']);

const utf8 = new TextDecoder('utf-8', { fatal: true });

export function contentTypeFor(type) {
  return COLLECTING_KINDS.has(type) ? 'application/json' : 'plain/text';
}

/** The result text held by a stored file, or a reason why it holds none. */
export function decodeStoredResult(content) {
  let literal;
  try {
    literal = utf8.decode(content);
  } catch {
    return { reason: 'the file is not UTF-8 text' };
  }
  let text;
  try {
    text = JSON.parse(literal);
  } catch {
    return { reason: 'the file is not a JSON string literal' };
  }
  if (typeof text !== 'string') return { reason: `the file holds a JSON ${text === null ? 'null' : typeof text}, not a string` };
  return { text };
}

/**
 * Checks a stored file against a task. `expected` is what the page holds
 * (undefined when the site knows no such page). Returns { ok: true } or
 * { ok: false, reason }.
 */
export function checkResult({ task, file, content, expected }) {
  const wantedType = contentTypeFor(task.type);
  if (file.content_type !== wantedType) {
    return { ok: false, reason: `content_type ${JSON.stringify(file.content_type)}, a ${task.type} result is ${JSON.stringify(wantedType)}` };
  }
  const decoded = decodeStoredResult(content);
  if (decoded.reason) return { ok: false, reason: decoded.reason };
  const { text } = decoded;
  if (text.trim() === '') return { ok: false, reason: 'the result is empty' };
  if (expected === undefined) return { ok: false, reason: `no known content for ${task.url}` };
  if (COLLECTING_KINDS.has(task.type)) {
    let value;
    try {
      value = JSON.parse(text);
    } catch {
      return { ok: false, reason: 'the result of a collecting task is not JSON' };
    }
    // Compared as JSON text would be read: fields left undefined are absent.
    if (!isDeepStrictEqual(value, JSON.parse(JSON.stringify(expected)))) return { ok: false, reason: `the result does not match what ${task.url} holds` };
    return { ok: true };
  }
  if (text !== expected) return { ok: false, reason: `the result does not match what ${task.url} holds` };
  return { ok: true };
}
