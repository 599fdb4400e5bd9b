// What the network believes a task's page holds: the generator's result for
// the page, unless the fault switch told it to expect something else (for one
// address, or for every task).
import { expectedResult } from './pages/expected.js';

const ANY_URL = '*';

export class Expectations {
  constructor({ seed, baseUrl }) {
    Object.assign(this, { seed, baseUrl });
    this.overrides = new Map();
  }

  reset() {
    this.overrides.clear();
  }

  /** The content of the task's page; undefined when the site has no such page. */
  expect(task) {
    for (const key of [task.url, ANY_URL]) if (this.overrides.has(key)) return this.overrides.get(key);
    if ('expected' in task) return task.expected;
    try {
      return expectedResult(task, { seed: this.seed, baseUrl: this.baseUrl });
    } catch {
      return undefined;
    }
  }

  /** `{"mode":"expect","url"?,"result"}`: results are judged against `result` from now on. */
  command(body) {
    const bad = (message) => Object.assign(new Error(message), { status: 400 });
    if (!('result' in body)) throw bad('"result" is required (the records or the page text to expect)');
    if (body.url !== undefined && typeof body.url !== 'string') throw bad('"url" must be a text');
    this.overrides.set(body.url ?? ANY_URL, body.result);
    return { expect: { url: body.url ?? null, result: body.result } };
  }
}
