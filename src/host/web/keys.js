// keys.js - the page's keys: each key position as its USB usage number, which is the
// numbering the web host's key list is keyed by, and the page's own keys (fullscreen,
// screenshot, help, volume), which the machine never sees.
'use strict';
(function (tavrelPage) {
  const RELEASED = 0x10000;  // with a key position: the key went up

  // KeyboardEvent.code to the key's USB usage number.
  const KEY_USAGES = { Escape: 41, Backspace: 42, Tab: 43, Space: 44, Minus: 45, Equal: 46,
    BracketLeft: 47, BracketRight: 48, Backslash: 49, Semicolon: 51, Quote: 52,
    Backquote: 53, Comma: 54, Period: 55, Slash: 56, CapsLock: 57, PrintScreen: 70,
    ScrollLock: 71, Pause: 72, Insert: 73, Home: 74, PageUp: 75, Delete: 76, End: 77,
    PageDown: 78, ArrowRight: 79, ArrowLeft: 80, ArrowDown: 81, ArrowUp: 82, NumLock: 83,
    NumpadDivide: 84, NumpadMultiply: 85, NumpadSubtract: 86, NumpadAdd: 87,
    NumpadEnter: 88, NumpadDecimal: 99, IntlBackslash: 100, ContextMenu: 101, Enter: 40,
    ControlLeft: 224, ShiftLeft: 225, AltLeft: 226, MetaLeft: 227, ControlRight: 228,
    ShiftRight: 229, AltRight: 230, MetaRight: 231 };
  for (let i = 0; i < 26; i++) KEY_USAGES['Key' + String.fromCharCode(65 + i)] = 4 + i;
  for (let i = 1; i <= 9; i++) {
    KEY_USAGES['Digit' + i] = 29 + i;
    KEY_USAGES['Numpad' + i] = 88 + i;
  }
  KEY_USAGES.Digit0 = 39;
  KEY_USAGES.Numpad0 = 98;
  for (let i = 1; i <= 12; i++) KEY_USAGES['F' + i] = 57 + i;

  tavrelPage.KEY_USAGES = KEY_USAGES;
  tavrelPage.RELEASED = RELEASED;

  tavrelPage.toggleFullscreen = function (element) {
    if (document.fullscreenElement) {
      document.exitFullscreen().catch(() => {});
    } else if (element.requestFullscreen) {
      element.requestFullscreen().catch(() => {});
    }
  };

  // The page's own keys, by the character the layout gives them as the window does: what
  // each does when it goes down; they never reach the machine.
  function pageAction(event, own) {
    if (event.code === 'F11') return own.fullscreen;
    if (event.code === 'F12') return own.screenshot;
    if (event.ctrlKey || event.altKey || event.metaKey) return null;
    if (event.code === 'F1' || event.key === '?' || event.key === '/') return own.help;
    if (event.key === 'm' || event.key === 'M') return own.mute;
    if (event.key === '+' || event.key === '=') return () => own.volume(1);
    if (event.key === '-') return () => own.volume(-1);
    return null;
  }

  // A key that a focused control of the page uses itself (Space on a button, the arrows on
  // a slider) is that control's.
  function controlsKey(event) {
    const target = event.target;
    if (!(target instanceof Element)) return false;
    if (target.tagName === 'INPUT') return event.key !== 'Escape' && event.key !== 'Tab';
    if (target.tagName === 'BUTTON') return event.key === ' ' || event.key === 'Enter';
    return false;
  }

  // Hands every key that goes down or up to take(code), code being its usage number, with
  // RELEASED for a key going up; take returns whether the key was wanted. The page's own
  // keys (own: fullscreen, screenshot, help, mute, volume(steps)) act at once instead, and Tab
  // (own.focus) is the browser's, to move through the controls.
  tavrelPage.listenForKeys = function (take, own) {
    const ownDown = new Set();  // codes of the page's keys that are down: their release too
    function onKey(event) {
      // Tab moves the focus through the page's controls, as on any page: never the machine's.
      if (event.key === 'Tab') {
        if (event.type === 'keydown') own.focus();
        return;
      }
      if (controlsKey(event)) return;
      const down = event.type === 'keydown';
      const action = down ? pageAction(event, own) : null;
      if (action || (!down && ownDown.has(event.code))) {
        if (down) {
          ownDown.add(event.code);
          const repeats = action !== own.fullscreen && action !== own.screenshot &&
                          action !== own.help && action !== own.mute;
          if (!event.repeat || repeats) action();
        } else {
          ownDown.delete(event.code);
        }
        event.preventDefault();
        return;
      }
      const usage = KEY_USAGES[event.code];
      if (usage === undefined) return;
      if (!take(usage | (down ? 0 : RELEASED))) return;
      // Keys the browser has a use for (F5, Ctrl+L, ...) stay with it.
      const browserKey = event.ctrlKey || event.altKey || event.metaKey ||
                         /^F\d+$/.test(event.code);
      if (!browserKey) event.preventDefault();
    }
    window.addEventListener('keydown', onKey);
    window.addEventListener('keyup', onKey);
  };
})(window.tavrelPage = window.tavrelPage || {});
