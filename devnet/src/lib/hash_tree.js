// IC hash trees: building a labeled tree from nested entries and computing its
// root hash with the domain separators of the IC interface.
import { sha256 } from '@noble/hashes/sha2';
import { concatBytes, utf8ToBytes } from '@noble/hashes/utils';

export const EMPTY = 0;
export const FORK = 1;
export const LABELED = 2;
export const LEAF = 3;
export const PRUNED = 4;

function domainSep(name) {
  const bytes = utf8ToBytes(name);
  return concatBytes(Uint8Array.of(bytes.length), bytes);
}

const SEP_EMPTY = domainSep('ic-hashtree-empty');
const SEP_FORK = domainSep('ic-hashtree-fork');
const SEP_LABELED = domainSep('ic-hashtree-labeled');
const SEP_LEAF = domainSep('ic-hashtree-leaf');

export function labelBytes(label) {
  return typeof label === 'string' ? utf8ToBytes(label) : label;
}

export function compareBytes(a, b) {
  const n = Math.min(a.length, b.length);
  for (let i = 0; i < n; i++) {
    if (a[i] !== b[i]) return a[i] - b[i];
  }
  return a.length - b.length;
}

/**
 * Builds a tree from entries [label, value] where value is either bytes (a
 * leaf) or a nested array of entries (a subtree). Labels are sorted and the
 * labeled nodes are joined by a balanced chain of forks.
 */
export function buildTree(entries) {
  const nodes = entries
    .map(([label, value]) => [labelBytes(label), value])
    .sort((x, y) => compareBytes(x[0], y[0]))
    .map(([label, value]) => [
      LABELED,
      label,
      value instanceof Uint8Array ? [LEAF, value] : buildTree(value),
    ]);
  return joinForks(nodes);
}

function joinForks(nodes) {
  if (nodes.length === 0) return [EMPTY];
  if (nodes.length === 1) return nodes[0];
  const mid = Math.ceil(nodes.length / 2);
  return [FORK, joinForks(nodes.slice(0, mid)), joinForks(nodes.slice(mid))];
}

export function reconstruct(tree) {
  switch (tree[0]) {
    case EMPTY:
      return sha256(SEP_EMPTY);
    case FORK:
      return sha256(concatBytes(SEP_FORK, reconstruct(tree[1]), reconstruct(tree[2])));
    case LABELED:
      return sha256(concatBytes(SEP_LABELED, tree[1], reconstruct(tree[2])));
    case LEAF:
      return sha256(concatBytes(SEP_LEAF, tree[1]));
    case PRUNED:
      return tree[1];
    default:
      throw new Error(`unknown hash tree node ${tree[0]}`);
  }
}

/** Unsigned LEB128 of a non-negative integer. */
export function leb128(value) {
  let v = BigInt(value);
  const out = [];
  do {
    let byte = Number(v & 0x7fn);
    v >>= 7n;
    if (v !== 0n) byte |= 0x80;
    out.push(byte);
  } while (v !== 0n);
  return Uint8Array.from(out);
}

function sameBytes(a, b) {
  return compareBytes(a, b) === 0;
}

/** The labels of the labeled nodes directly below a chain of forks. */
function levelLabels(tree, out = []) {
  if (tree[0] === FORK) {
    levelLabels(tree[1], out);
    levelLabels(tree[2], out);
  } else if (tree[0] === LABELED) {
    out.push(tree[1]);
  }
  return out;
}

/**
 * Prunes a tree to the given paths (arrays of labels, as strings or bytes), as
 * the IC does in its certificates: what lies on no path is replaced by
 * `pruned` nodes holding its hash, so the root hash stays the same. Where a
 * path names a label that a level lacks, the level keeps its labels (their
 * subtrees pruned), which proves the absence.
 */
export function pruneTree(tree, paths) {
  const wanted = paths.map((p) => p.map(labelBytes));
  if (wanted.some((p) => p.length === 0)) return tree;
  if (tree[0] === LEAF || tree[0] === PRUNED || tree[0] === EMPTY) return tree;
  const here = levelLabels(tree);
  const proveAbsence = wanted.some((p) => !here.some((l) => sameBytes(l, p[0])));
  const walk = (node) => {
    switch (node[0]) {
      case FORK: {
        const left = walk(node[1]);
        const right = walk(node[2]);
        if (left[0] === PRUNED && right[0] === PRUNED) return [PRUNED, reconstruct(node)];
        return [FORK, left, right];
      }
      case LABELED: {
        const below = wanted.filter((p) => sameBytes(p[0], node[1])).map((p) => p.slice(1));
        if (below.length) return [LABELED, node[1], pruneTree(node[2], below)];
        if (proveAbsence) return [LABELED, node[1], [PRUNED, reconstruct(node[2])]];
        return [PRUNED, reconstruct(node)];
      }
      default:
        return node;
    }
  };
  return walk(tree);
}
