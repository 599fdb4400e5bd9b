// The generated X pages against an independent reading of the client's page
// script: each served page is parsed into a small DOM, its own script is run
// with a fake clock (timeline rendering, "Show" buttons, loading on scroll),
// and the collectors below (written from the page script's description, not
// from the generator) must gather exactly what expectedResult() promises.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import vm from 'node:vm';
import { start, expectedResult, cleanHtml } from '../src/pieces/x/index.js';
import { pageTasks, edgeTasks } from '../src/pieces/x/pages/tasks.js';
import { DELAY_WINDOWS, pageDelays } from '../src/pieces/x/pages/delays.js';
import { followListModel, postPageModel, profileModel } from '../src/pieces/x/pages/models.js';
import { renderFollowList, renderPostPage, renderProfile } from '../src/pieces/x/pages/render.js';
import { routeOf } from '../src/pieces/x/pages/routes.js';

// ---------------------------------------------------------------- tiny DOM

const VOID = new Set(['area', 'base', 'br', 'col', 'embed', 'hr', 'img', 'input', 'link', 'meta', 'source', 'track', 'wbr']);
const RAW_TEXT = new Set(['script', 'style']);
const BLOCK_IN_P = new Set(['div', 'p', 'ul', 'ol', 'h1', 'h2', 'h3', 'section', 'header', 'footer', 'main', 'nav', 'article', 'form', 'table']);
const ENTITIES = { amp: '&', lt: '<', gt: '>', quot: '"', apos: "'", nbsp: '\u00a0' };

function decodeEntities(text) {
  return text.replace(/&(#x[0-9a-f]+|#\d+|[a-z]+);/gi, (m, e) => {
    if (e[0] === '#') return String.fromCodePoint(e[1] === 'x' || e[1] === 'X' ? parseInt(e.slice(2), 16) : Number(e.slice(1)));
    if (!(e in ENTITIES)) throw new Error(`unknown entity ${m}`);
    return ENTITIES[e];
  });
}

class Node {
  constructor(type) {
    this.nodeType = type;
    this.parentNode = null;
    this.childNodes = [];
    this.listeners = {};
  }
  get children() {
    return this.childNodes.filter((n) => n.nodeType === 1);
  }
  get firstChild() {
    return this.childNodes[0] ?? null;
  }
  get textContent() {
    return this.nodeType === 3 ? this.data : this.childNodes.map((n) => n.textContent).join('');
  }
  get innerText() {
    return this.textContent;
  }
  get innerHTML() {
    const kids = this.localName === 'template' ? this.content.childNodes : this.childNodes;
    return kids.map((n) => serialize(n)).join('');
  }
  get outerHTML() {
    return serialize(this);
  }
  _adopt(nodes) {
    const out = [];
    for (const n of nodes) {
      if (n.nodeType === 11) out.push(...n.childNodes.splice(0));
      else out.push(n);
    }
    for (const n of out) {
      n.parentNode?._detach(n);
      n.parentNode = this;
    }
    return out;
  }
  _detach(node) {
    this.childNodes.splice(this.childNodes.indexOf(node), 1);
    node.parentNode = null;
  }
  append(...nodes) {
    this.childNodes.push(...this._adopt(nodes));
  }
  appendChild(node) {
    this.append(node);
    return node;
  }
  replaceChildren(...nodes) {
    for (const n of [...this.childNodes]) this._detach(n);
    this.append(...nodes.filter(Boolean));
  }
  after(...nodes) {
    const parent = this.parentNode;
    const adopted = parent._adopt(nodes);
    parent.childNodes.splice(parent.childNodes.indexOf(this) + 1, 0, ...adopted);
  }
  replaceWith(...nodes) {
    this.after(...nodes);
    this.remove();
  }
  remove() {
    this.parentNode?._detach(this);
  }
  cloneNode(deep) {
    const copy = Object.assign(Object.create(Object.getPrototypeOf(this)), this, { parentNode: null, childNodes: [], listeners: {} });
    if (this.attributes) copy.attributes = this.attributes.map(([k, v]) => [k, v]);
    if (this.content) copy.content = this.content.cloneNode(true);
    if (deep) copy.append(...this.childNodes.map((n) => n.cloneNode(true)));
    return copy;
  }
  addEventListener(type, fn) {
    (this.listeners[type] ??= []).push(fn);
  }
  dispatch(event) {
    for (let node = this; node; node = node.parentNode) for (const fn of node.listeners[event.type] ?? []) fn(event);
  }
  querySelectorAll(selector) {
    const list = parseSelectorList(selector);
    const out = [];
    const walk = (node) => {
      for (const child of node.children) {
        if (list.some((complex) => matchComplex(child, complex))) out.push(child);
        walk(child);
      }
    };
    walk(this);
    return out;
  }
  querySelector(selector) {
    return this.querySelectorAll(selector)[0] ?? null;
  }
}

class Element extends Node {
  constructor(localName, attributes) {
    super(1);
    this.localName = localName;
    this.attributes = attributes;
    if (localName === 'template') this.content = new Node(11);
  }
  getAttribute(name) {
    return this.attributes.find(([k]) => k === name)?.[1] ?? null;
  }
  setAttribute(name, value) {
    const hit = this.attributes.find(([k]) => k === name);
    if (hit) hit[1] = String(value);
    else this.attributes.push([name, String(value)]);
  }
  get href() {
    return this.getAttribute('href') ?? '';
  }
  get src() {
    return this.getAttribute('src') ?? '';
  }
  matches(selector) {
    return parseSelectorList(selector).some((c) => matchComplex(this, c));
  }
  closest(selector) {
    for (let node = this; node && node.nodeType === 1; node = node.parentNode) if (node.matches(selector)) return node;
    return null;
  }
  click() {
    this.dispatch({ type: 'click', target: this });
  }
}

class Text extends Node {
  constructor(data) {
    super(3);
    this.data = data;
  }
}

/** Parses the well-formed markup the site serves; refuses what a browser would restructure. */
function parseHtml(html) {
  const doc = new Node(9);
  const stack = [doc];
  const top = () => stack[stack.length - 1];
  const container = (el) => (el.localName === 'template' ? el.content : el);
  const open = (name) => stack.some((n) => n.localName === name);
  let i = 0;
  while (i < html.length) {
    if (html.startsWith('<!--', i)) {
      i = html.indexOf('-->', i) + 3;
    } else if (html.startsWith('<!', i)) {
      i = html.indexOf('>', i) + 1;
    } else if (html.startsWith('</', i)) {
      const end = html.indexOf('>', i);
      const name = html.slice(i + 2, end).toLowerCase();
      if (top().localName !== name) throw new Error(`unexpected </${name}> at ${i}, open <${top().localName}>`);
      stack.pop();
      i = end + 1;
    } else if (html[i] === '<' && /[a-z]/i.test(html[i + 1])) {
      const tag = /^<([a-zA-Z][a-zA-Z0-9-]*)((?:\s+[^\s=>"']+(?:="[^"]*")?)*)\s*>/.exec(html.slice(i));
      if (!tag) throw new Error(`malformed tag at ${i}: ${html.slice(i, i + 60)}`);
      const name = tag[1].toLowerCase();
      const attributes = [...tag[2].matchAll(/\s+([^\s=>"']+)(?:="([^"]*)")?/g)].map((m) => [m[1], decodeEntities(m[2] ?? '')]);
      if (name === 'button' && open('button')) throw new Error('nested <button> (a browser would close the outer one)');
      if (name === 'a' && open('a')) throw new Error('nested <a> (a browser would close the outer one)');
      if (BLOCK_IN_P.has(name) && open('p')) throw new Error(`<${name}> inside <p> (a browser would close the paragraph)`);
      const el = new Element(name, attributes);
      container(top()).append(el);
      i += tag[0].length;
      if (RAW_TEXT.has(name)) {
        const end = html.indexOf(`</${name}>`, i);
        el.append(new Text(html.slice(i, end)));
        i = end + name.length + 3;
      } else if (!VOID.has(name)) stack.push(el);
    } else {
      const end = html.indexOf('<', i) === -1 ? html.length : html.indexOf('<', i);
      container(top()).append(new Text(decodeEntities(html.slice(i, end))));
      i = end;
    }
  }
  if (stack.length !== 1) throw new Error(`unclosed <${top().localName}>`);
  doc.documentElement = doc.children[0];
  doc.body = doc.querySelector('body');
  doc.getElementById = (id) => doc.querySelector(`[id="${id}"]`);
  return doc;
}

/** The HTML fragment serialisation of browsers (what outerHTML gives). */
function serialize(node) {
  if (node.nodeType === 3) {
    if (RAW_TEXT.has(node.parentNode?.localName)) return node.data;
    return node.data.replace(/&/g, '&amp;').replace(/\u00a0/g, '&nbsp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
  }
  if (node.nodeType !== 1) return node.childNodes.map(serialize).join('');
  const attrs = node.attributes.map(([k, v]) => ` ${k}="${v.replace(/&/g, '&amp;').replace(/\u00a0/g, '&nbsp;').replace(/"/g, '&quot;')}"`).join('');
  if (VOID.has(node.localName)) return `<${node.localName}${attrs}>`;
  return `<${node.localName}${attrs}>${node.innerHTML}</${node.localName}>`;
}

function parseSelectorList(selector) {
  return selector.split(',').map((part) => {
    const tokens = part.trim().replace(/\s*>\s*/g, ' > ').match(/(?:[^\s[]+|\[[^\]]*\])+|>/g);
    const complex = [];
    let combinator = ' ';
    for (const t of tokens) {
      if (t === '>') combinator = '>';
      else {
        complex.push({ combinator, compound: parseCompound(t) });
        combinator = ' ';
      }
    }
    return complex;
  });
}

function parseCompound(text) {
  const tests = [];
  for (const m of text.matchAll(/^[a-z][a-z0-9]*|#[\w-]+|\.[\w-]+|\[([\w-]+)(?:([*^$]?=)"([^"]*)")?\]/gi)) {
    const [t, attr, op, value] = m;
    if (t[0] === '#') tests.push((el) => el.getAttribute('id') === t.slice(1));
    else if (t[0] === '.') tests.push((el) => (el.getAttribute('class') ?? '').split(/\s+/).includes(t.slice(1)));
    else if (t[0] === '[') {
      tests.push((el) => {
        const v = el.getAttribute(attr);
        if (v === null) return false;
        if (!op) return true;
        if (op === '=') return v === value;
        if (op === '*=') return v.includes(value);
        if (op === '^=') return v.startsWith(value);
        return v.endsWith(value);
      });
    } else tests.push((el) => el.localName === t.toLowerCase());
  }
  return (el) => tests.every((f) => f(el));
}

function matchComplex(el, complex, index = complex.length - 1) {
  if (!complex[index].compound(el)) return false;
  if (index === 0) return true;
  const parentOf = (n) => (n.parentNode?.nodeType === 1 ? n.parentNode : null);
  if (complex[index].combinator === '>') {
    const p = parentOf(el);
    return !!p && matchComplex(p, complex, index - 1);
  }
  for (let p = parentOf(el); p; p = parentOf(p)) if (matchComplex(p, complex, index - 1)) return true;
  return false;
}

// ------------------------------------------------- a browser tab, faked

function openPage(html) {
  const document = parseHtml(html);
  const timers = [];
  let now = 0;
  let seq = 0;
  const clock = {
    setTimeout(fn, ms = 0) {
      timers.push({ at: now + Math.max(0, ms), seq: seq++, fn });
    },
    advance(ms) {
      const target = now + ms;
      for (;;) {
        timers.sort((a, b) => a.at - b.at || a.seq - b.seq);
        if (!timers.length || timers[0].at > target) break;
        const timer = timers.shift();
        now = timer.at;
        timer.fn();
      }
      now = target;
    },
  };
  const window = {
    document,
    listeners: {},
    addEventListener(type, fn) {
      (this.listeners[type] ??= []).push(fn);
    },
    removeEventListener() {},
    scrollTo() {
      clock.setTimeout(() => (window.listeners.scroll ?? []).forEach((fn) => fn({ type: 'scroll' })));
    },
    scrollBy() {
      window.scrollTo();
    },
  };
  for (const script of document.querySelectorAll('script')) {
    vm.runInNewContext(script.textContent, { document, window, setTimeout: clock.setTimeout });
  }
  return { document, window, clock };
}

// ------------------------- the page script, as its description reads

function pageScript({ document, window, clock }, { walk = 'nodes', showMode = 'button', stopMode = 'round' } = {}) {
  const sleep = (ms) => clock.advance(ms);
  const nth = walk === 'nodes' ? (n, i) => n?.childNodes[i] : (n, i) => n?.children[i];
  const scrollToBottom = () => window.scrollTo(0, 1e6);
  const getVal = (text) => {
    const last = text.slice(-1).toLowerCase();
    if (last === 'k') return parseFloat(text) * 1000;
    if (last === 'm') return parseFloat(text) * 1000000;
    return Number(text);
  };
  const stat = (element, id) => {
    const button = element.querySelector(`button[data-testid="${id}"]`);
    const counter = nth(nth(nth(nth(nth(button, 0), 1), 0), 0), 0);
    return counter ? getVal(counter.innerHTML) : 0;
  };
  const getTweetPostElement = () => document.querySelector('div[data-testid="cellInnerDiv"]');
  const getFirstPostData = (root = getTweetPostElement()) => {
    if (!root) return null;
    const images = root.querySelectorAll('img');
    const last = images.length ? images[images.length - 1].src : '';
    const video = root.querySelector('video[preload="none"]');
    const time = root.querySelector('a time');
    const statusLink = root.querySelectorAll('a').find((a) => a.href.includes('status'));
    return {
      content: root.querySelectorAll('div[data-testid="tweetText"]').map((e) => e.innerText.trim()).join(' '),
      image: !last || last.includes('default_profile_images') ? '' : last,
      video: video ? video.querySelectorAll('source').map((s) => s.src) : [],
      postedAt: time ? time.getAttribute('datetime') : null,
      tweetId: statusLink ? statusLink.href.split('status/')[1].split('/')[0] : null,
      likesCount: stat(root, 'like'),
      retweetsCount: stat(root, 'retweet'),
      repliesCount: stat(root, 'reply'),
    };
  };
  const showHiddenComments = () => {
    if (showMode === 'button') {
      for (const b of document.querySelectorAll('article button[role="button"]')) if (b.innerHTML.includes('Show')) b.click();
      for (const b of document.querySelectorAll('div[data-testid="cellInnerDiv"] button[role="button"]')) {
        if (b.innerHTML.includes('Show probable spam')) b.click();
      }
    } else {
      // The other reading: containers whose markup holds the text get all their buttons clicked.
      for (const a of document.querySelectorAll('article')) if (a.innerHTML.includes('Show')) a.querySelectorAll('button[role="button"]').forEach((b) => b.click());
      for (const c of document.querySelectorAll('div[data-testid="cellInnerDiv"]')) {
        if (c.innerHTML.includes('Show probable spam')) c.querySelectorAll('button[role="button"]').forEach((b) => b.click());
      }
    }
  };
  const getComments = () => {
    const first = getTweetPostElement();
    if (!first) throw new Error('Element not found');
    const wanted = Math.min(getFirstPostData(first).repliesCount, 20);
    const stored = new Map();
    let visited = 0;
    let posts = document.querySelectorAll('article[data-testid="tweet"]');
    for (let round = 0; round < 10 && visited < wanted; round++) {
      for (const post of posts) {
        if (stopMode === 'post' && visited >= wanted) break;
        const record = getFirstPostData(post);
        stored.set(record.content, record);
        visited++;
      }
      scrollToBottom();
      sleep(500);
      showHiddenComments();
      posts = document.querySelectorAll('article[data-testid="tweet"]');
    }
    return [...stored.values()];
  };
  const getProfilePosts = (limit = 20, delay = 500) => {
    scrollToBottom();
    sleep(500);
    const out = [];
    for (let round = 0; round < 10 && out.length <= limit; round++) {
      for (const cell of document.querySelectorAll('div[data-testid="cellInnerDiv"]')) {
        if (out.length >= limit) break;
        const record = getFirstPostData(cell);
        if (record.content !== '') out.push(record);
      }
      scrollToBottom();
      sleep(delay);
    }
    return out;
  };
  const getFollowList = (limit = 20, delay = 500) => {
    const out = [];
    for (let round = 0; round < 10 && out.length <= limit; round++) {
      for (const cell of document.querySelectorAll('button[data-testid="UserCell"]')) {
        if (out.length >= limit) break;
        const link = cell.querySelector('a').href; // a cell without a link fails the script
        const nameSpan = cell.querySelector('div[dir="ltr"] span span');
        const images = cell.querySelectorAll('img');
        const record = { link, username: link.split('/').pop(), name: nameSpan ? nameSpan.innerText : '', image: images.length ? images[images.length - 1].src : '' };
        if (!record.link || !record.name) continue;
        if (out.some((a) => a.link === record.link && a.name === record.name)) continue;
        out.push(record);
      }
      window.scrollBy(0, 1000);
      sleep(delay);
      if (out.length >= limit) break;
    }
    return out;
  };
  const collect = (fn) => {
    try {
      return fn();
    } catch {
      return null; // window.scrapedPosts stays null
    }
  };
  return { showHiddenComments, getComments: () => collect(getComments), getProfilePosts: () => collect(getProfilePosts), getFollowList: () => collect(getFollowList) };
}

// The client's waits: after loading starts (a post's shorter), then for hidden replies to open.
const CLIENT_WAITS = Object.freeze({ afterLoad: 3000, afterLoadPost: 1000, hiddenReplies: 5000 });

/** Carries a task out the way the client does, with its waits, and gives the delivered JSON text. */
function runTask(type, html, options = {}) {
  const waits = {
    ...CLIENT_WAITS,
    ...(options.lateRender && { afterLoadPost: 100 }), // "Show" buttons are there by 1 s, unless rendering is slow
    ...(options.early && { afterLoad: 200 }),
    ...options.waits,
  };
  const tab = openPage(html);
  const script = pageScript(tab, options);
  let result;
  if (type === 'TWITTER_POST') {
    tab.clock.advance(waits.afterLoadPost);
    script.showHiddenComments();
    tab.clock.advance(waits.hiddenReplies);
    result = script.getComments();
  } else if (type === 'TWITTER_PROFILE') {
    tab.clock.advance(waits.afterLoad);
    result = script.getProfilePosts();
  } else {
    tab.clock.advance(waits.afterLoad);
    result = script.getFollowList();
  }
  return JSON.stringify(result);
}

// ---------------------------------------------------------------- tests

let piece;
const stateDir = fs.mkdtempSync(path.join(os.tmpdir(), 'devnet-x-pages-'));

before(async () => {
  piece = await start({ host: '127.0.0.1', stateDir, log: () => {} }, { DEVNET_X_PORT: '0' });
});
after(async () => {
  await piece.stop();
  fs.rmSync(stateDir, { recursive: true, force: true });
});

async function fetchPage(url) {
  const res = await fetch(url);
  assert.equal(res.status, 200, url);
  assert.match(res.headers.get('content-type'), /^text\/html/);
  return res.text();
}

test('the task list names the four kinds on the local site', () => {
  const { tasks, url } = piece.info;
  assert.deepEqual(tasks.map((t) => t.type), ['TWITTER_POST', 'TWITTER_PROFILE', 'TWITTER_FOLLOW_LIST', 'TWITTER_PAGE']);
  for (const task of tasks) assert.ok(task.url.startsWith(`${url}/`), task.url);
  assert.equal(tasks[0].expected.length >= 3, true, 'the conversation has replies');
  assert.equal(tasks[1].expected.length, 20, 'a profile gives the collector limit of posts');
  assert.equal(tasks[2].expected.length, 20, 'the follower list is longer than the limit');
  assert.equal(typeof tasks[3].expected, 'string');
});

test('collected records match the expected results, for every reading of the page script', async () => {
  const { tasks } = piece.info;
  const variants = [];
  for (const walk of ['nodes', 'elements'])
    for (const showMode of ['button', 'container'])
      for (const stopMode of ['round', 'post'])
        for (const timing of [{}, { lateRender: true, early: true }]) variants.push({ walk, showMode, stopMode, ...timing });
  const pages = [];
  for (const task of [...tasks, ...piece.info.edgeTasks].filter((t) => t.type !== 'TWITTER_PAGE')) pages.push([task, await fetchPage(task.url)]);
  for (const [task, html] of pages) {
    for (const variant of variants) {
      assert.equal(runTask(task.type, html, variant), JSON.stringify(task.expected), `${task.type} ${task.url} ${JSON.stringify(variant)}`);
    }
  }
});

test('posts behind "Show" buttons are only collected once opened', async () => {
  const task = piece.info.tasks[0];
  const html = await fetchPage(task.url);
  const tab = openPage(html);
  tab.clock.advance(1000);
  const before = tab.document.querySelectorAll('article[data-testid="tweet"]').length;
  pageScript(tab).showHiddenComments();
  const afterOpen = tab.document.querySelectorAll('article[data-testid="tweet"]').length;
  assert.ok(afterOpen > before, 'opening hidden replies adds posts');
  assert.equal(afterOpen, task.expected.length);
  pageScript(tab).showHiddenComments();
  assert.equal(tab.document.querySelectorAll('article[data-testid="tweet"]').length, afterOpen, 'opening twice adds nothing');
  // Before the renderer ran, the page holds no posts at all.
  assert.equal(openPage(html).document.querySelectorAll('article[data-testid="tweet"]').length, 0);
});

test('page content covers the cases the page script distinguishes', () => {
  const all = piece.info.tasks.concat(piece.info.edgeTasks);
  const posts = all.filter((t) => t.type === 'TWITTER_POST' || t.type === 'TWITTER_PROFILE').flatMap((t) => t.expected);
  assert.ok(posts.some((p) => p.image === ''), 'a post whose last image is a default avatar');
  assert.ok(posts.some((p) => p.image.includes('/media/')), 'a post with a photo');
  assert.ok(posts.some((p) => /^\d+$/.test(p.tweetId ?? '') && p.postedAt), 'posts with ids and times');
  assert.ok(posts.some((p) => [p.likesCount, p.retweetsCount, p.repliesCount].some((n) => n >= 1000)), 'a counter such as 1.5K');
  assert.ok(posts.some((p) => [p.likesCount, p.retweetsCount, p.repliesCount].includes(0)), 'a hidden zero counter');
  const profile = all.find((t) => t.type === 'TWITTER_PROFILE' && t.expected.length).expected;
  assert.ok(new Set(profile.map((p) => p.tweetId)).size < profile.length, 'a short profile repeats its posts up to the limit');
  const followers = piece.info.tasks[2];
  const names = followers.expected.map((a) => `${a.link} ${a.name}`);
  assert.equal(new Set(names).size, names.length, 'each account once');
  const edge = Object.fromEntries(piece.info.edgeTasks.map((t) => [t.url.slice(piece.info.url.length), t.expected]));
  assert.deepEqual(edge['/devnet_empty'], []);
  assert.deepEqual(edge['/devnet_empty/followers'], []);
  assert.equal(edge['/devnet_broken/followers'], null);
});

test('the follower list repeats accounts and holds a nameless one, which the collector drops', async () => {
  const task = piece.info.tasks[2];
  const tab = openPage(await fetchPage(task.url));
  tab.clock.advance(3000);
  const cells = tab.document.querySelectorAll('button[data-testid="UserCell"]');
  const keys = cells.map((c) => `${c.querySelector('a').href} ${c.querySelector('div[dir="ltr"] span span').innerText}`);
  assert.ok(new Set(keys).size < keys.length, 'duplicates on the page');
  assert.ok(keys.some((k) => k.endsWith(' ')), 'an account without a name');
  assert.ok(cells.length > 20);
});

test('the plain page comes back from a browser as it was sent, and its expected text is the cleaned markup', async () => {
  for (const task of [piece.info.tasks[3], piece.info.edgeTasks.find((t) => t.type === 'TWITTER_PAGE')]) {
    const html = await fetchPage(task.url);
    const outer = parseHtml(html).documentElement.outerHTML;
    assert.equal(outer, html.replace(/^<!DOCTYPE html>/, ''), 'outerHTML equals the served markup');
    assert.equal(cleanHtml(JSON.stringify(outer)), task.expected);
    assert.ok(!task.expected.includes('\n') && !task.expected.includes('  '));
  }
});

test('cleanHtml follows the client clean-up steps', () => {
  const cases = [
    // A web view's JSON literal with escaped angle brackets, an escaped line break and two spaces.
    ['"\\u003Chtml>\\u003Cbody>\\u003Cp>two  spaces\\nhere\\u003C/p>\\u003C/body>\\u003C/html>"', '<html><body><p>two spaceshere</p></body></html>'],
    [JSON.stringify('<p class="a">x</p> \n <p>y</p>'), '<p class="a">x</p><p>y</p>'],
    ['"\\\\path"', 'path'],
    ['  plain text  ', 'plain text'],
    ['""', ''],
  ];
  for (const [input, output] of cases) assert.equal(cleanHtml(input), output, input);
});

test('expected results are stable for a seed and differ between seeds', () => {
  const base = 'http://127.0.0.1:4946';
  const a = pageTasks({ seed: 'one', baseUrl: base });
  assert.deepEqual(pageTasks({ seed: 'one', baseUrl: base }), a);
  assert.notDeepEqual(pageTasks({ seed: 'two', baseUrl: base }).map((t) => t.expected), a.map((t) => t.expected));
  assert.throws(() => expectedResult({ type: 'TWITTER_POST', url: `${base}/tos` }, { seed: 'one', baseUrl: base }), /no TWITTER_POST page/);
});

test('other seeds give pages that still match their expected results', async () => {
  // The generator's own consistency, without a server: render and collect for several seeds.
  const { renderPostPage, renderProfile, renderFollowList } = await import('../src/pieces/x/pages/render.js');
  const models = await import('../src/pieces/x/pages/models.js');
  const { routeOf } = await import('../src/pieces/x/pages/routes.js');
  const base = 'http://127.0.0.1:4946';
  for (const seed of ['alpha', 'beta', 'gamma', 'delta', 'epsilon', 'zeta']) {
    for (const task of [...pageTasks({ seed, baseUrl: base }), ...edgeTasks({ seed, baseUrl: base })]) {
      if (task.type === 'TWITTER_PAGE') continue;
      const r = routeOf(new URL(task.url).pathname);
      const html =
        r.page === 'post'
          ? renderPostPage(models.postPageModel(seed, r.handle, r.statusId), base, {})
          : r.page === 'profile'
            ? renderProfile(models.profileModel(seed, r.handle), base, {})
            : renderFollowList(models.followListModel(seed, r.handle, r.which), base, {});
      for (const variant of [{}, { showMode: 'container', stopMode: 'post', lateRender: true, early: true }]) {
        assert.equal(runTask(task.type, html, variant), JSON.stringify(task.expected), `${seed} ${task.url}`);
      }
    }
  }
});

test('conversation layouts keep the collected posts independent of when hidden replies open', async () => {
  const { conversationLayout } = await import('../src/pieces/x/pages/models.js');
  const { Rng } = await import('../src/pieces/x/pages/rng.js');
  for (let wanted = 0; wanted <= 20; wanted++) {
    for (let i = 0; i < 20; i++) {
      const { visible, more, spam } = conversationLayout(wanted, new Rng('layout', wanted, i));
      const total = 1 + visible + more + spam;
      const shown = 1 + visible;
      if (wanted <= 2) assert.equal(total, 1);
      else assert.ok(shown < wanted && shown + total <= wanted && total <= 10, `wanted ${wanted}: ${shown}/${total}`);
      if (more) assert.ok(visible > 0, 'the in-post "Show" button needs a visible reply');
    }
  }
});


// ------------------------------------------------------------ page delays

const SEEDS = ['norvane-devnet', 'alpha', 'beta', 'gamma', 'delta', 'epsilon', 'zeta'];
const LOCAL = 'http://127.0.0.1:4946';

function timelineTasks(seed) {
  return [...pageTasks({ seed, baseUrl: LOCAL }), ...edgeTasks({ seed, baseUrl: LOCAL })].filter((t) => t.type !== 'TWITTER_PAGE');
}

/** A page with its own delays, or with every part at one edge of its window (0: the earliest, 1: the latest). */
function renderDelayed(seed, task, edge) {
  const route = routeOf(new URL(task.url).pathname);
  const windows = DELAY_WINDOWS[route.page];
  const atEdge = { content: 0, rest: 0, reveal: 0, more: 0 };
  for (const part of Object.keys(windows)) atEdge[part] = windows[part][edge];
  const delays = edge === undefined ? pageDelays(seed, route) : atEdge;
  if (route.page === 'post') return renderPostPage(postPageModel(seed, route.handle, route.statusId), LOCAL, { delays });
  if (route.page === 'profile') return renderProfile(profileModel(seed, route.handle), LOCAL, { delays });
  return renderFollowList(followListModel(seed, route.handle, route.which), LOCAL, { delays });
}

const cellsOf = (tab) => tab.document.querySelectorAll('div[data-testid="cellInnerDiv"]').length;

test('page delays are drawn per page from the seed, within their windows', () => {
  const contents = { post: new Set(), profile: new Set(), follow: new Set() };
  let pages = 0;
  for (const seed of SEEDS) {
    for (const task of timelineTasks(seed)) {
      const route = routeOf(new URL(task.url).pathname);
      const delays = pageDelays(seed, route);
      assert.deepEqual(pageDelays(seed, route), delays, 'the same page, the same delays');
      assert.deepEqual(pageDelays(seed, { ...route, handle: route.handle.toUpperCase() }), delays, 'whatever the case of the handle');
      for (const [part, value] of Object.entries(delays)) {
        const window = DELAY_WINDOWS[route.page][part];
        if (window) assert.ok(value >= window[0] && value <= window[1], `${seed} ${task.url}: ${part} ${value}`);
        else assert.equal(value, 0, `${seed} ${task.url} has no ${part}`);
      }
      contents[route.page].add(delays.content);
      pages++;
    }
  }
  const distinct = Object.values(contents).reduce((n, set) => n + set.size, 0);
  assert.ok(distinct > pages * 0.8, `pages get their own delays: ${distinct} of ${pages}`);
  const route = routeOf('/someone/followers');
  assert.notDeepEqual(pageDelays('one', route), pageDelays('two', route));
});

test('page delays are off by default; with DEVNET_X_PAGE_DELAYS the served pages hold back and still give their results', async () => {
  assert.equal(piece.info.delayedPages, false);
  const timelineAt200 = async (url) => {
    const tab = openPage(await fetchPage(url));
    tab.clock.advance(200);
    return cellsOf(tab);
  };
  for (const task of piece.info.tasks.slice(0, 3)) assert.ok((await timelineAt200(task.url)) > 0, `${task.url} renders at once`);

  const delayedDir = fs.mkdtempSync(path.join(os.tmpdir(), 'devnet-x-delays-'));
  const delayed = await start({ host: '127.0.0.1', stateDir: delayedDir, log: () => {} }, { DEVNET_X_PORT: '0', DEVNET_X_PAGE_DELAYS: '1' });
  try {
    assert.equal(delayed.info.delayedPages, true);
    for (const task of delayed.info.tasks.slice(0, 3)) assert.equal(await timelineAt200(task.url), 0, `${task.url} holds back`);
    for (const task of [...delayed.info.tasks, ...delayed.info.edgeTasks].filter((t) => t.type !== 'TWITTER_PAGE')) {
      assert.equal(runTask(task.type, await fetchPage(task.url)), JSON.stringify(task.expected), task.url);
    }
  } finally {
    await delayed.stop();
    fs.rmSync(delayedDir, { recursive: true, force: true });
  }
});

test('with page delays the waits of the client collect every page in full, and shorter waits miss posts', () => {
  // The page's script starts a little after loading does; 300 ms of it still leaves every part in time.
  const loadingTakes300 = { afterLoad: CLIENT_WAITS.afterLoad - 300, afterLoadPost: CLIENT_WAITS.afterLoadPost - 300 };
  const shorter = {
    'the shrunk waits of quick tests': { afterLoad: 1500, hiddenReplies: 2500 },
    'one second each': { afterLoad: 1000, hiddenReplies: 1000 },
    'no waits': { afterLoad: 0, afterLoadPost: 0, hiddenReplies: 0 },
  };
  const missed = {};
  for (const task of timelineTasks(SEEDS[0])) {
    for (const edge of [0, 1]) {
      const html = renderDelayed(SEEDS[0], task, edge);
      assert.equal(runTask(task.type, html, { waits: loadingTakes300 }), JSON.stringify(task.expected), `${task.url} at edge ${edge}`);
    }
  }
  for (const seed of SEEDS) {
    for (const task of timelineTasks(seed)) {
      const html = renderDelayed(seed, task);
      const expected = JSON.stringify(task.expected);
      for (const options of [{}, { waits: loadingTakes300 }, { waits: loadingTakes300, showMode: 'container', stopMode: 'post' }]) {
        assert.equal(runTask(task.type, html, options), expected, `${seed} ${task.url} ${JSON.stringify(options)}`);
      }
      for (const [name, waits] of Object.entries(shorter)) {
        if (runTask(task.type, html, { waits }) !== expected) missed[`${name}, ${task.type}`] = (missed[`${name}, ${task.type}`] ?? 0) + 1;
      }
      if (task.type === 'TWITTER_FOLLOW_LIST') {
        // The collector's rounds wait for late accounts themselves, but none is there at the post's 1 s look.
        const tab = openPage(html);
        tab.clock.advance(CLIENT_WAITS.afterLoadPost);
        assert.equal(cellsOf(tab), 0, `${seed} ${task.url}`);
      }
    }
  }
  for (const name of Object.keys(shorter)) {
    for (const type of ['TWITTER_POST', 'TWITTER_PROFILE']) assert.ok(missed[`${name}, ${type}`] > 0, `${name} misses some of a ${type}`);
  }
});
