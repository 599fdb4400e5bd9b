// What the devnet's X page generator says its pages hold, for the scraping tests:
// one JSON line of {type, url, expected}, where expected is the text the client must
// deliver (the JSON text of the records for the collecting kinds).
// Usage: node x_page_expectations.mjs <base url> [seed]
import { pageTasks, edgeTasks } from '../../../devnet/src/pieces/x/pages/tasks.js';

const [baseUrl, seed = 'norvane-devnet'] = process.argv.slice(2);
const all = [...pageTasks({ seed, baseUrl }), ...edgeTasks({ seed, baseUrl })];
const out = all.map(({ type, url, expected }) => ({
  type,
  url,
  expected: typeof expected === 'string' ? expected : JSON.stringify(expected),
}));
process.stdout.write(`${JSON.stringify(out)}\n`);
