// Small pages and the records the page script must read from them.
#include "page_script_fixtures.h"

namespace fixtures {

// Two timeline cells: a post with two text blocks, a video, a photo after the avatar
// and counters (one of them absent); then a post by an account with the default
// avatar and no link to a status. White space between the tags on purpose.
QString postsPage() {
    return uR"(<!DOCTYPE html><html><body>
<div data-testid="cellInnerDiv">
  <article data-testid="tweet">
    <a href="/ada"><img src="/profile_images/1/a_normal.jpg"></a>
    <a href="/ada/status/1234567890123456789/photo/1"><time datetime="2025-05-01T10:00:00.000Z">May 1</time></a>
    <div data-testid="tweetText">  First <a href="/hashtag/qt">#qt</a> block </div>
    <div data-testid="tweetText">
      second block  </div>
    <video preload="none"><source src="/v/1.mp4"><source src="/v/2.mp4"></video>
    <video preload="auto"><source src="/v/other.mp4"></video>
    <img src="/media/photo.jpg">
    <div role="group">
      <button data-testid="reply"><div><div>r</div><div><span><span><span>12</span></span></span></div></div></button>
      <button data-testid="retweet"><div><div>t</div></div></button>
      <button data-testid="like"><div><div>l</div><div><span><span><span>1.5K</span></span></span></div></div></button>
    </div>
  </article>
</div>
<div data-testid="cellInnerDiv">
  <article data-testid="tweet">
    <a href="/bob"><img src="/sticky/default_profile_images/default_profile_normal.png"></a>
    <div data-testid="tweetText">Only text</div>
  </article>
</div>
</body></html>)"_qs;
}

QString firstPostRecord() {
    return uR"({"content":"First #qt block second block","image":"http://fixture.test/media/photo.jpg",)"
           uR"("video":["http://fixture.test/v/1.mp4","http://fixture.test/v/2.mp4"],)"
           uR"("postedAt":"2025-05-01T10:00:00.000Z","tweetId":"1234567890123456789",)"
           uR"("likesCount":1500,"retweetsCount":0,"repliesCount":12})"_qs;
}

QString secondPostRecord() {
    return uR"({"content":"Only text","image":"","video":[],"postedAt":null,"tweetId":null,)"
           uR"("likesCount":0,"retweetsCount":0,"repliesCount":0})"_qs;
}

QString firstPostStats() {
    return uR"({"likesCount":1500,"retweetsCount":0,"repliesCount":12})"_qs;
}

// Buttons inside a post and inside a timeline cell, each recording its clicks.
QString showButtonsScript() {
    return uR"(
        window.clicks = [];
        document.body.innerHTML =
          '<article><button role="button" id="a"><span>Show replies</span></button>' +
          '<button role="button" id="b"><span>Like</span></button></article>' +
          '<div data-testid="cellInnerDiv"><button role="button" id="c">Show probable spam</button>' +
          '<button role="button" id="d">Show</button></div>';
        document.querySelectorAll('button').forEach(function (b) {
          b.addEventListener('click', function () { window.clicks.push(b.id); });
        });)"_qs;
}

} // namespace fixtures
