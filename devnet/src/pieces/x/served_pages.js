// Pages a test has the devnet's X serve at paths of its choosing, until cleared: a
// redirect to any address, or markup of its own (for instance one that loads from
// elsewhere), so a client's task can name a page on X's origin that leads off it.
const MAX_PAGES = 16;
const MAX_BODY_CHARS = 64 * 1024;

export class ServedPages {
  constructor() {
    this.reset();
  }

  reset() {
    this.pages = new Map();
  }

  command(body) {
    const bad = (message) => Object.assign(new Error(message), { status: 400 });
    const { path, status = 200, location, html } = body;
    if (typeof path !== 'string' || !/^\/[\x21-\x7e]{0,200}$/.test(path) || path.includes('?')) {
      throw bad('"path" must be an absolute path of printable characters, without a query');
    }
    if (html === null && location === undefined) {
      this.pages.delete(path);
      return { removed: path };
    }
    if (!Number.isInteger(status) || status < 200 || status > 599) throw bad('"status" must be 200 to 599');
    if (location !== undefined && (typeof location !== 'string' || location.length > 2000 || /[\r\n]/.test(location))) {
      throw bad('"location" must be one line of at most 2000 characters');
    }
    if (html !== undefined && (typeof html !== 'string' || html.length > MAX_BODY_CHARS)) {
      throw bad(`"html" must be text of at most ${MAX_BODY_CHARS} characters`);
    }
    if (location === undefined && html === undefined) throw bad('give "location", "html" or both');
    if (!this.pages.has(path) && this.pages.size >= MAX_PAGES) throw bad(`at most ${MAX_PAGES} pages are served`);
    const page = { status: location !== undefined && body.status === undefined ? 302 : status, location, html: html ?? '' };
    this.pages.set(path, page);
    return { served: { path, status: page.status, location } };
  }

  /** The answer served at this path, if any: {status, location?, html}. */
  answer(pathname) {
    return this.pages.get(pathname);
  }
}
