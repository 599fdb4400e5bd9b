// Piece "x": the X API (OAuth 1.0a, account resource) and the X pages the
// client scrapes, generated from a seed with known scrape results.
import { DEPLOYMENT_FILE, readEnvFile } from '../../config.js';
import { appCredentials, ServerKeys } from './credentials.js';
import { OAuthTokens } from './tokens.js';
import { Users } from './users.js';
import { XServer } from './server.js';
import { edgeTasks, featuredHandles, pageTasks } from './pages/tasks.js';
import { Expectations } from './expectations.js';

export const order = 10;

export { expectedResult, cleanHtml, TASK_TYPES } from './pages/expected.js';

const DEFAULT_PORT = 4946;

function envPort(env, name, fallback) {
  const raw = env[name];
  if (raw === undefined || raw === '') return fallback;
  const n = Number(raw);
  if (!Number.isInteger(n) || n < 0 || n > 65535) throw new Error(`${name} must be a port number, got "${raw}"`);
  return n;
}

export async function start(ctx, env = process.env) {
  const log = (...args) => ctx.log('x', ...args);
  const seed = env.DEVNET_X_SEED || 'norvane-devnet';
  const deployment = readEnvFile(DEPLOYMENT_FILE);
  const callbackUrl = env.DEVNET_X_CALLBACK || `${deployment.deepLinkScheme || 'norvanenetwork'}://${deployment.deepLinkHost || 'nodeapp'}`;
  const credentials = appCredentials(env);
  const port = ctx.config?.ports?.x ?? envPort(env, 'DEVNET_X_PORT', DEFAULT_PORT);
  const featured = featuredHandles(seed);
  const delayedPages = /^(1|true|yes|on)$/i.test(env.DEVNET_X_PAGE_DELAYS ?? '');
  const server = new XServer({
    seed,
    credentials,
    tokens: new OAuthTokens(new ServerKeys(credentials.consumerSecret)),
    users: new Users(seed, ctx.stateDir),
    callbackUrl,
    appName: 'Norvane Network',
    defaultHandle: env.DEVNET_X_SCREEN_NAME || 'norvane_dev',
    requireSession: /^(1|true|yes|on)$/i.test(env.DEVNET_X_REQUIRE_SESSION ?? ''),
    delayedPages,
    featured,
    log,
  });
  const actualPort = await server.listen(port, ctx.host);
  const url = server.baseUrl;
  const expectations = new Expectations({ seed, baseUrl: url });
  const command = (body) => {
    if (body?.mode === 'expect') return expectations.command(body);
    if (body?.mode === 'session') return server.session.command(body);
    if (body?.mode === 'page') return server.served.command(body);
    if (body?.mode === 'clear') {
      expectations.reset();
      server.session.reset();
      server.served.reset();
    }
    return server.faults.command(body);
  };
  try {
    ctx.registerFault?.('x', command, {
      description:
        'X answers errors: {"status":401|429|500|503,...,"scope":"api"|"pages"|"all"|"request_token"|"access_token"|"profile","count":N|null} (count default 1, null = until cleared) | ' +
        'slow answers: {"mode":"slow","delayMs":N,"scope"?,"count"?} | ' +
        'results judged against something else: {"mode":"expect","url"?,"result"} | ' +
        'the browser session: {"mode":"session","state":"normal"|"signed_out"|"locked"|"rate_limited","count"?} | ' +
        'a page of the test\'s own until cleared: {"mode":"page","path","status"?,"location"?,"html"?} (html null: no longer served) | {"mode":"clear"}',
      reset: () => {
        server.faults.reset();
        server.session.reset();
        server.served.reset();
        expectations.reset();
      },
    });
  } catch (e) {
    await server.close();
    throw e;
  }
  return {
    info: {
      listen: { 'X API and pages': url },
      url,
      port: actualPort,
      seed,
      delayedPages,
      callbackUrl,
      featured,
      tasks: pageTasks({ seed, baseUrl: url }),
      edgeTasks: edgeTasks({ seed, baseUrl: url }),
      faults: server.faults,
      expect: (task) => expectations.expect(task),
      secrets: {
        NORVANE_TWITTER_CONSUMER_KEY: credentials.consumerKey,
        NORVANE_TWITTER_CONSUMER_SECRET: credentials.consumerSecret,
      },
    },
    stop: async () => {
      ctx.faultRegistry?.unregister?.('x');
      await server.close();
    },
  };
}
