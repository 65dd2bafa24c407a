// page.js - the page around the show: the start and end notices, the browser's frames that
// present the machine's pictures, the player's keys, and the virtual-time run
// (index.html?frames) whose refresh fingerprints the browser tests read from window.tavrel.
// The sound and the clock, the drawing, the keys and the power-ons are in their own scripts.
'use strict';
(function (tavrelPage) {
  const virtualRun = new URLSearchParams(location.search).has('frames');

  const stage = document.getElementById('stage');
  const screen = document.getElementById('screen');
  const notice = document.getElementById('notice');
  const message = document.getElementById('message');

  // What the tests and the curious read.
  const state = window.tavrel = {
    state: 'loading', virtualRun, refreshes: [], stdout: '', stderr: '', exitStatus: null,
    audio: { state: 'none', kind: 'none', peak: 0, underruns: 0 }, timings: {},
    presentedNumber: -1, paused: false, sync: { pictures: 0, totalLateMs: 0, mostLateMs: 0 },
    textScreen: () => '',
  };

  const sound = tavrelPage.createSound(state);
  const drawing = tavrelPage.createDrawing(screen);
  let program = null;       // the running instance, a fresh one for every power-on
  let keys = [];
  let ended = false;

  function pause(paused, atNs) {
    sound.pause(paused, atNs);
    state.paused = paused;
  }

  const powerOn = tavrelPage.createPowerOn({
    state, virtualRun, sound, pause,
    takeKey: () => (keys.length ? keys.shift() : -1),
    presentedTimeNs: () => program._web_presented_time_ns(),
    powerOff: (status) => {
      state.exitStatus = status;
      ended = true;
    },
    seek: (plan) => seek(plan),
  });

  // --- notices ---

  // A notice over the page; a click anywhere on it does the action, or, below the picture,
  // a click on its button only.
  function show(text, button, action, below = false) {
    message.textContent = text;
    notice.querySelectorAll('button').forEach((b) => b.remove());
    notice.onclick = null;
    notice.classList.toggle('below', below);
    if (button) {
      const b = document.createElement('button');
      b.textContent = button;
      notice.appendChild(b);
      if (below) b.onclick = action;
      else notice.onclick = action;
    }
    notice.hidden = false;
  }

  // --- pictures ---

  function present(showNs) {
    if (!program) return;
    if (program._web_present(showNs)) drawing.upload(program);
    const number = program._web_presented_number();
    if (number === state.presentedNumber) return;
    state.presentedNumber = number;
    if (state.timings.firstPicture === undefined && state.timings.click !== undefined) {
      state.timings.firstPicture = performance.now() - state.timings.click;
    }
    // How long after its moment on the sound's clock each picture is drawn.
    if (!virtualRun) {
      const lateMs = (showNs - program._web_presented_time_ns()) / 1e6;
      state.sync.pictures++;
      state.sync.totalLateMs += lateMs;
      state.sync.mostLateMs = Math.max(state.sync.mostLateMs, lateMs);
    }
  }

  function onFrame() {
    if (state.state === 'playing') {
      // A seek that met the show's end shows where the show ended.
      const seekEnded = ended && sound.seeking();
      present(virtualRun || seekEnded ? Infinity : sound.showClockNs());
      // The show has ended once the page has presented everything the machine showed.
      if (ended && (virtualRun || seekEnded ||
                    program._web_pictures_pending(sound.showClockNs()) === 0)) {
        finish();
      }
    }
    drawing.drawIfNeeded(program);
    requestAnimationFrame(onFrame);
  }

  function textScreen() {
    if (!program) return '';
    const at = program._web_text_screen();
    let text = '';
    for (let i = at; program.HEAPU8[i] !== 0; i++) text += String.fromCharCode(program.HEAPU8[i]);
    return text;
  }

  // --- power-on and the end ---

  async function play(seeking = false) {
    notice.hidden = true;
    ended = false;
    state.paused = false;
    keys = [];
    state.refreshes = [];
    state.stdout = state.stderr = '';
    state.exitStatus = null;
    state.presentedNumber = -1;
    state.sync = { pictures: 0, totalLateMs: 0, mostLateMs: 0 };
    if (!virtualRun) await sound.start(seeking);
    state.state = 'playing';
    program.callMain([]);
  }

  // The player's step, jump or play again: a fresh power-on that runs to its target.
  async function seek(plan) {
    sound.stop();
    await powerOnAndPlay(plan);
  }

  // A fresh instance that cannot be had (the page lost its server, say) is said on the page.
  async function powerOnAndPlay(plan) {
    try {
      program = await powerOn(plan);
    } catch (error) {
      state.state = 'failed';
      show('The show cannot start here: ' + error);
      return;
    }
    play(plan !== null);
  }

  function finish() {
    state.state = 'ended';
    sound.stop();
    if (virtualRun) return;
    show('The show has ended.', 'play again', () => {
      notice.hidden = true;
      state.timings.click = performance.now();
      powerOnAndPlay(null);
    }, true);
  }

  // --- keys, fullscreen ---

  const fullscreen = () => tavrelPage.toggleFullscreen(stage);
  tavrelPage.listenForKeys((code) => {
    if (state.state !== 'playing') return false;
    keys.push(code);
    return true;
  }, fullscreen);
  window.addEventListener('resize', drawing.invalidate);
  document.addEventListener('fullscreenchange', drawing.invalidate);
  document.getElementById('fullscreen').addEventListener('click', (event) => {
    event.stopPropagation();
    fullscreen();
  });
  screen.addEventListener('dblclick', fullscreen);
  state.textScreen = textScreen;

  async function load() {
    try {
      program = await powerOn();
    } catch (error) {
      state.state = 'failed';
      show('The show cannot start here: ' + error);
      return;
    }
    state.timings.ready = performance.now();
    state.state = 'ready';
    requestAnimationFrame(onFrame);
    if (virtualRun) {
      play();
      return;
    }
    show('tavrel', 'click to start', () => {
      state.timings.click = performance.now();
      sound.makeContext();
      play();
    });
  }

  load();
})(window.tavrelPage = window.tavrelPage || {});
