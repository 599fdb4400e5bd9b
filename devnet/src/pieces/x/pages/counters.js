// Counter texts as X shows them ("12", "1.5K", "2M") and the number the page
// script reads from them.

/** The page script's reading of a counter text: K and M scale the leading number. */
export function counterValue(text) {
  const last = text.slice(-1).toLowerCase();
  if (last === 'k') return parseFloat(text) * 1000;
  if (last === 'm') return parseFloat(text) * 1000000;
  return Number(text);
}

/**
 * A counter text drawn from a rough popularity curve; '' means no counter is
 * shown (X hides zero counts). Only texts whose reading is a whole number are used.
 */
export function randomCounter(rng, { min = 0 } = {}) {
  for (;;) {
    const roll = rng.float();
    let text;
    if (roll < 0.18 && min === 0) text = '';
    else if (roll < 0.45) text = String(rng.int(Math.max(1, min), Math.max(30, min)));
    else if (roll < 0.65) text = String(rng.int(Math.max(31, min), 999));
    else if (roll < 0.8) text = `${rng.int(1, 9)}.${rng.int(1, 9)}K`;
    else if (roll < 0.95) text = `${rng.int(10, 950)}K`;
    else text = rng.chance(0.5) ? `${rng.int(1, 9)}M` : `${rng.int(1, 9)}.${rng.int(1, 9)}M`;
    if (text === '') return text;
    const value = counterValue(text);
    if (Number.isInteger(value) && value >= min) return text;
  }
}
