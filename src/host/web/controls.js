// controls.js - the page's control bar, as a web video player's: play and pause, a timeline
// to click or drag, the time and the length, mute and volume, help, screenshot and
// fullscreen. It shows on pointer movement or a tap and hides after a while; every part is a
// button or a slider that the keyboard reaches in order and a screen reader names.
'use strict';
(function (tavrelPage) {
  const HIDE_AFTER_MS = 3000;

  // bar: the bar's element; actions: playPause(), seek(refresh, final), mute(),
  // volume(percent), help(), screenshot(), fullscreen().
  tavrelPage.createControls = function (stage, bar, actions) {
    const part = (name) => bar.querySelector('[data-part="' + name + '"]');
    const play = part('play');
    const timeline = part('timeline');
    const time = part('time');
    const mute = part('mute');
    const volume = part('volume');
    let hideTimer = null;
    let dragging = false;
    let enabled = false;
    let pointerOver = false;
    let placed = '';  // where the bar was put last

    function shown() {
      return enabled && !bar.hidden;
    }

    function hideLater() {
      clearTimeout(hideTimer);
      hideTimer = setTimeout(() => {
        if (pointerOver || dragging || bar.contains(document.activeElement)) hideLater();
        else bar.hidden = true;
      }, HIDE_AFTER_MS);
    }

    function show() {
      if (!enabled) return;
      bar.hidden = false;
      hideLater();
    }

    stage.addEventListener('pointermove', show);
    stage.addEventListener('pointerdown', show);
    bar.addEventListener('focusin', show);
    bar.addEventListener('pointerenter', () => { pointerOver = true; });
    bar.addEventListener('pointerleave', () => { pointerOver = false; });
    // A click on the bar is not a click on the picture or the notices.
    bar.addEventListener('click', (event) => event.stopPropagation());

    // A button pressed with the pointer gives the keyboard back to the player's keys; one
    // reached by the keyboard keeps its focus.
    function onPress(button, action) {
      button.addEventListener('click', (event) => {
        action();
        if (event.detail > 0) button.blur();
      });
    }
    onPress(play, actions.playPause);
    onPress(mute, actions.mute);
    onPress(part('help'), actions.help);
    onPress(part('screenshot'), actions.screenshot);
    onPress(part('fullscreen'), actions.fullscreen);

    // Dragging seeks to where the thumb is, paused, so that the picture there shows; letting
    // go (or a click, or a key on the slider) seeks for good.
    timeline.addEventListener('input', () => {
      dragging = true;
      actions.seek(Number(timeline.value), false);
    });
    timeline.addEventListener('change', () => {
      dragging = false;
      actions.seek(Number(timeline.value), true);
    });
    timeline.addEventListener('pointerup', () => timeline.blur());
    volume.addEventListener('input', () => actions.volume(Number(volume.value)));
    volume.addEventListener('pointerup', () => volume.blur());

    // What the bar says: view is { paused, ended, timeS, lengthS, refresh, lastRefresh,
    // volumePercent, muted, noSound }.
    function update(view) {
      const playLabel = view.ended ? 'play again' : view.paused ? 'play' : 'pause';
      if (play.getAttribute('aria-label') !== playLabel) {
        play.setAttribute('aria-label', playLabel);
        play.textContent = view.ended ? '\u21BA' : view.paused ? '\u25B6' : '\u275A\u275A';
      }
      if (!dragging && timeline.value !== String(view.refresh)) {
        timeline.max = String(view.lastRefresh);
        timeline.value = String(view.refresh);
      }
      const text = view.timeS.toFixed(2) + ' s / ' + view.lengthS.toFixed(2) + ' s';
      if (time.textContent !== text) {
        time.textContent = text;
        timeline.setAttribute('aria-valuetext', text + ', refresh ' + view.refresh);
      }
      const muteLabel = view.noSound ? 'no sound: try again' : view.muted ? 'unmute' : 'mute';
      if (mute.getAttribute('aria-label') !== muteLabel) {
        mute.setAttribute('aria-label', muteLabel);
        mute.textContent = view.noSound ? 'no sound' : view.muted ? 'muted' : 'sound';
      }
      if (document.activeElement !== volume) volume.value = String(view.volumePercent);
    }

    return {
      update, show, shown,
      // The bar is offered once the show plays.
      enable: () => {
        enabled = true;
      },
      dragging: () => dragging,
      // Where the bar sits: its height covers the display's bar beneath it.
      place: (frame, coverHeight) => {
        const ratio = window.devicePixelRatio || 1;
        const place = [frame.x / ratio + 'px', frame.width / ratio + 'px',
                       Math.max(0, stage.clientHeight - (frame.y + frame.height) / ratio) + 'px',
                       Math.max(coverHeight, 40) + 'px'];
        if (place.join() === placed) return;
        placed = place.join();
        [bar.style.left, bar.style.width, bar.style.bottom, bar.style.minHeight] = place;
      },
    };
  };
})(window.tavrelPage = window.tavrelPage || {});
