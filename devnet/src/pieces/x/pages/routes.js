// Which page of the generated site an address names.
import { isAccountHandle } from './world.js';
import { isPlainPage } from './models.js';

const STATUS_ID = /^\d{1,19}$/;

/** The page for a path, or null when the site has no such page. */
export function routeOf(pathname) {
  const parts = pathname.split('/').slice(1);
  if (parts.length === 1 && parts[0] === '') return { page: 'home' };
  if (parts.length === 1 && isPlainPage(parts[0])) return { page: 'plain', name: parts[0] };
  if (!isAccountHandle(parts[0] ?? '')) return null;
  const handle = parts[0];
  if (parts.length === 1) return { page: 'profile', handle };
  if (parts.length === 2 && (parts[1] === 'followers' || parts[1] === 'following')) {
    return { page: 'follow', handle, which: parts[1] };
  }
  if (parts.length === 3 && parts[1] === 'status' && STATUS_ID.test(parts[2]) && BigInt(parts[2]) < 2n ** 63n) {
    return { page: 'post', handle, statusId: parts[2].replace(/^0+(?=\d)/, '') };
  }
  return null;
}
