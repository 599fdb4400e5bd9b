// The compiled contracts: the committed build when it matches the sources,
// else a build compiled once and cached in the state folder.
import fs from 'node:fs';
import path from 'node:path';
import { BUILD_FILE, buildKey, compileContracts, readSources } from '../../../contracts/compile.js';

function readJson(file) {
  try {
    return JSON.parse(fs.readFileSync(file, 'utf8'));
  } catch (e) {
    if (e.code === 'ENOENT') return null;
    throw new Error(`cannot read ${file}: ${e.message}`);
  }
}

export async function loadArtifacts(stateDir, log) {
  const sources = readSources();
  const key = buildKey(sources);
  const committed = readJson(BUILD_FILE);
  if (committed?.buildKey === key) return committed;
  const cacheFile = path.join(stateDir, 'evm', `contracts-${key.slice(0, 16)}.json`);
  const cached = readJson(cacheFile);
  if (cached?.buildKey === key) return cached;
  log('contract sources differ from contracts/build; compiling (run "node contracts/compile.js" to update the build and the ABI assets)');
  const build = await compileContracts(sources);
  fs.mkdirSync(path.dirname(cacheFile), { recursive: true });
  fs.writeFileSync(cacheFile, JSON.stringify(build));
  return build;
}
