// When the parts of a generated page appear, in milliseconds after its
// renderer starts. By default the timeline is there almost at once and hidden
// replies open on the click. With page delays on, every page gets its own
// delays, drawn from the seed and the page's path, in windows laid across the
// client's waits (1 s after loading for a post, then 5 s for hidden replies;
// 3 s after loading for a profile or a follow list): each part is missing when
// a client looks earlier than that, and is in place, with a margin for the
// loading itself, when it looks as late.
import { Rng } from './rng.js';

export const DELAY_WINDOWS = Object.freeze({
  // The post and its "Show" buttons: after a quick first paint, before the 1 s look.
  post: Object.freeze({ content: [200, 500], reveal: [1500, 4000] }),
  // A profile's timeline: its first cells after the 1 s look, the rest some time
  // later (longer than the collector's pause between rounds, so that collecting
  // too early always takes a partial timeline), all well before the 3 s look.
  profile: Object.freeze({ content: [1200, 1600], rest: [600, 900] }),
  // A follow list: the first cells as a profile's; the rest after each scroll's fetch.
  follow: Object.freeze({ content: [1200, 2500], more: [400, 1500] }),
});

/** The timings of the site without page delays. */
export const INSTANT = Object.freeze({ content: 150, rest: 0, reveal: 0, more: 0 });

/** The path that names a page, whatever the case of the handle in the address. */
export function canonicalPath(route) {
  const handle = route.handle.toLowerCase();
  if (route.page === 'post') return `/${handle}/status/${route.statusId}`;
  if (route.page === 'follow') return `/${handle}/${route.which}`;
  return `/${handle}`;
}

/**
 * The delays of one timeline page (a route of kind post, profile or follow):
 * content (the timeline), rest (the rest of a profile's timeline, after the
 * content), reveal (hidden replies, after the click), more (further cells,
 * after the scroll); 0 where the page has no such part.
 */
export function pageDelays(seed, route) {
  const windows = DELAY_WINDOWS[route.page];
  if (!windows) throw new Error(`no delays for a ${route.page} page`);
  const rng = new Rng(seed, 'page-delays', canonicalPath(route));
  const draw = (window) => (window ? rng.int(window[0], window[1]) : 0);
  return { content: draw(windows.content), rest: draw(windows.rest), reveal: draw(windows.reveal), more: draw(windows.more) };
}
