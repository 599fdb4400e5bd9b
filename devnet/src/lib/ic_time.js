// Time as the IC prints it in its error texts: "2025-05-01 23:55:18.005285297 UTC".
export function formatIcTime(nanos) {
  const ns = BigInt(nanos);
  const ms = Number(ns / 1_000_000n);
  const date = new Date(ms);
  if (Number.isNaN(date.getTime())) return `${ns} ns`;
  const frac = (ns % 1_000_000_000n).toString().padStart(9, '0');
  const iso = date.toISOString();
  return `${iso.slice(0, 10)} ${iso.slice(11, 19)}.${frac} UTC`;
}
