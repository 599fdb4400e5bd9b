// Collects posts, replies or accounts from an X page into window.scrapedPosts, where
// the client reads them. The client appends the one statement that starts the work:
// "getProfilePosts();", "getFollowList();" or "showHiddenComments();" (and runs
// "getComments();" later on a post's page). Top-level declarations are functions
// only, so the script can be run again in the same page.
window.scrapedPosts = null;

function sleep(ms) {
  return new Promise(function (resolve) {
    setTimeout(resolve, ms);
  });
}

function scrollToBottom() {
  window.scrollTo(0, document.body.scrollHeight);
}

function elementsOf(root, selector) {
  return Array.prototype.slice.call(root.querySelectorAll(selector));
}

// The address of a link or an image; elements of other kinds (an SVG link) give ''.
function addressOf(element) {
  var value = element ? element.href !== undefined ? element.href : element.src : '';
  return typeof value === 'string' ? value : '';
}

function lastImageAddress(root) {
  var images = elementsOf(root, 'img');
  return images.length ? addressOf(images[images.length - 1]) : '';
}

// A counter as X shows it: "12", "1.5K", "2M".
function getVal(text) {
  var last = text.slice(-1).toLowerCase();
  if (last === 'k') return Math.round(parseFloat(text) * 1000);
  if (last === 'm') return Math.round(parseFloat(text) * 1000000);
  return Number(text);
}

// The counter inside an action button: button > div > (icon, div > span > span > span).
function counterOf(element, testId) {
  var node = element.querySelector('button[data-testid="' + testId + '"]');
  node = node ? node.children[0] : null;
  node = node ? node.children[1] : null;
  for (var i = 0; i < 3 && node; i++) node = node.children[0];
  return node ? getVal(node.innerHTML) : 0;
}

function getStats(element) {
  return {
    likesCount: counterOf(element, 'like'),
    retweetsCount: counterOf(element, 'retweet'),
    repliesCount: counterOf(element, 'reply'),
  };
}

function getTweetPostElement() {
  return document.querySelector('div[data-testid="cellInnerDiv"]');
}

function getFirstPostData(root) {
  var post = root || getTweetPostElement();
  if (!post) return null;
  var texts = elementsOf(post, 'div[data-testid="tweetText"]').map(function (block) {
    return block.innerText.trim();
  });
  var image = lastImageAddress(post);
  var video = post.querySelector('video[preload="none"]');
  var time = post.querySelector('a time');
  var statusLink = elementsOf(post, 'a').find(function (link) {
    return addressOf(link).indexOf('status') !== -1;
  });
  var afterStatus = statusLink ? addressOf(statusLink).split('status/')[1] : undefined;
  var stats = getStats(post);
  return {
    content: texts.join(' '),
    image: image.indexOf('default_profile_images') !== -1 ? '' : image,
    video: video ? elementsOf(video, 'source').map(addressOf) : [],
    postedAt: time ? time.getAttribute('datetime') : null,
    tweetId: afterStatus !== undefined ? afterStatus.split('/')[0] : null,
    likesCount: stats.likesCount,
    retweetsCount: stats.retweetsCount,
    repliesCount: stats.repliesCount,
  };
}

function extractPostData(element) {
  return element ? getFirstPostData(element) : null;
}

// Stores a collector's result where the client reads it, then offers it to the page
// channel "consolePrint", which the desktop web view does not have.
function storeResult(records) {
  window.scrapedPosts = records;
  try {
    consolePrint.postMessage(JSON.stringify(records));
  } catch (error) {
    console.log('No consolePrint channel: the result stays in window.scrapedPosts');
  }
}

async function runUntilSuccess(fn, wait = 5000) {
  for (;;) {
    try {
      return await fn();
    } catch (error) {
      console.log('Retrying after: ' + error);
      await sleep(wait);
    }
  }
}

async function getProfilePosts(limit = 20, delay = 500) {
  scrollToBottom();
  await sleep(500);
  var posts = [];
  for (var round = 0; round < 10 && posts.length <= limit; round++) {
    var cells = elementsOf(document, 'div[data-testid="cellInnerDiv"]');
    for (var i = 0; i < cells.length && posts.length < limit; i++) {
      var record = getFirstPostData(cells[i]);
      if (record.content !== '') posts.push(record);
    }
    console.log('Profile round ' + (round + 1) + ': ' + posts.length + ' posts');
    scrollToBottom();
    await sleep(delay);
  }
  storeResult(posts);
  return posts;
}

async function getFollowList(limit = 20, delay = 500) {
  var accounts = [];
  for (var round = 0; round < 10 && accounts.length <= limit; round++) {
    var cells = elementsOf(document, 'button[data-testid="UserCell"]');
    for (var i = 0; i < cells.length && accounts.length < limit; i++) {
      var cell = cells[i];
      // A cell without a link fails the collector, which then stores nothing.
      var anchor = cell.querySelector('a');
      if (!anchor) throw new Error('Account cell without a link');
      var link = addressOf(anchor);
      var nameElement = cell.querySelector('div[dir="ltr"] span span');
      var account = {
        link: link,
        username: link.split('/').pop(),
        name: nameElement ? nameElement.innerText : '',
        image: lastImageAddress(cell),
      };
      if (!account.link || !account.name) continue;
      var known = accounts.some(function (other) {
        return other.link === account.link && other.name === account.name;
      });
      if (!known) accounts.push(account);
    }
    console.log('Follow list round ' + (round + 1) + ': ' + accounts.length + ' accounts');
    window.scrollBy(0, 1000);
    await sleep(delay);
    if (accounts.length >= limit) break;
  }
  storeResult(accounts);
  return accounts;
}

async function getComments() {
  var first = await runUntilSuccess(function () {
    var element = getTweetPostElement();
    if (!element) throw new Error('Element not found');
    return element;
  });
  var wanted = Math.min(getFirstPostData(first).repliesCount, 20);
  // Keyed by content: a later record replaces an earlier one in its place.
  var byContent = new Map();
  var visited = 0;
  var posts = elementsOf(document, 'article[data-testid="tweet"]');
  for (var round = 0; round < 10 && visited < wanted; round++) {
    posts.forEach(function (post) {
      var record = getFirstPostData(post);
      byContent.set(record.content, record);
      visited++;
    });
    console.log('Replies round ' + (round + 1) + ': ' + visited + ' of ' + wanted + ' visited');
    scrollToBottom();
    await sleep(500);
    showHiddenComments();
    posts = elementsOf(document, 'article[data-testid="tweet"]');
  }
  var comments = Array.from(byContent.values());
  storeResult(comments);
  return comments;
}

function showHiddenComments() {
  elementsOf(document, 'article button[role="button"]').forEach(function (button) {
    if (button.innerHTML.indexOf('Show') !== -1) button.click();
  });
  elementsOf(document, 'div[data-testid="cellInnerDiv"] button[role="button"]').forEach(
    function (button) {
      if (button.innerHTML.indexOf('Show probable spam') !== -1) button.click();
    });
}
