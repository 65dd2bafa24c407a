// keys.js - the page's keys: each key position as its USB usage number, which is the
// numbering the web host's key list is keyed by, and F11 for fullscreen.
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

  // Hands every key that goes down or up to take(code), code being its usage number, with
  // RELEASED for a key going up; take returns whether the key was wanted. F11 is fullscreen.
  tavrelPage.listenForKeys = function (take, fullscreen) {
    function onKey(event) {
      if (event.code === 'F11') {
        if (event.type === 'keydown' && !event.repeat) fullscreen();
        event.preventDefault();
        return;
      }
      const usage = KEY_USAGES[event.code];
      if (usage === undefined) return;
      if (!take(usage | (event.type === 'keyup' ? RELEASED : 0))) return;
      // Keys the browser has a use for (F5, Ctrl+L, ...) stay with it.
      const browserKey = event.ctrlKey || event.altKey || event.metaKey ||
                         /^F\d+$/.test(event.code);
      if (!browserKey) event.preventDefault();
    }
    window.addEventListener('keydown', onKey);
    window.addEventListener('keyup', onKey);
  };
})(window.tavrelPage = window.tavrelPage || {});
