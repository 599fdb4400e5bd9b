// The speed-test images: random{N}x{N}.jpg in the byte sizes the public
// speed-test servers use, made deterministically in memory (a JPEG frame
// around pseudo-random filler) and kept once made.

/** Byte size of each test image, by its edge length in pixels. */
export const IMAGE_SIZES = Object.freeze({
  350: 245388,
  500: 505544,
  750: 1118012,
  1000: 1986284,
  1500: 4468241,
  2000: 7907740,
  2500: 12407926,
  3000: 17816816,
  3500: 24262167,
  4000: 31625365,
});

const cache = new Map();

function jpegHead(edge) {
  const comment = Buffer.from(`norvane devnet speed test ${edge}x${edge}`, 'ascii');
  const jfif = Buffer.from([0xff, 0xd8, 0xff, 0xe0, 0x00, 0x10, 0x4a, 0x46, 0x49, 0x46, 0x00, 0x01, 0x01, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00]);
  const com = Buffer.alloc(4);
  com.writeUInt16BE(0xfffe, 0);
  com.writeUInt16BE(comment.length + 2, 2);
  return Buffer.concat([jfif, com, comment]);
}

/** The test image of edge length `edge`, or null for a size the servers do not have. */
export function testImage(edge) {
  const size = IMAGE_SIZES[edge];
  if (!size) return null;
  let image = cache.get(edge);
  if (image) return image;
  image = Buffer.alloc(size);
  const head = jpegHead(edge);
  head.copy(image, 0);
  const words = new Uint32Array(Math.ceil((size - head.length - 2) / 4));
  let x = (0x9e3779b9 ^ edge) >>> 0;
  for (let i = 0; i < words.length; i++) {
    x ^= x << 13;
    x ^= x >>> 17;
    x ^= x << 5;
    words[i] = x >>> 0;
  }
  const filler = Buffer.from(words.buffer, 0, size - head.length - 2);
  // No 0xFF bytes in the filler, so it holds no JPEG marker.
  for (let i = 0; i < filler.length; i++) if (filler[i] === 0xff) filler[i] = 0xfe;
  filler.copy(image, head.length);
  image[size - 2] = 0xff;
  image[size - 1] = 0xd9;
  cache.set(edge, image);
  return image;
}
