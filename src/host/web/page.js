// page.js - the page around the show: the start and end notices, the browser's frames that
// present the machine's pictures with the on-screen display and the control bar over them,
// the player's keys, and the virtual-time run (index.html?frames) whose refresh
// fingerprints the browser tests read from window.tavrel. The sound and the clock, the
// drawing, the display, the bar, the keys and the power-ons are in their own scripts.
'use strict';
(function (tavrelPage) {
  const virtualRun = new URLSearchParams(location.search).has('frames');
  const REFRESHES_PER_SECOND = 25175000 / (800 * 449);
  const VOLUME_STEP = 10;  // percent, as the window's
  const SCREENSHOT_SIZE = [1600, 1200];  // as the window's: every pixel exactly 5 x 6
  const HOME = 74;  // the Home key's usage number: play again
  const SPACE = 44;

  const stage = document.getElementById('stage');
  const screen = document.getElementById('screen');
  const notice = document.getElementById('notice');
  const message = document.getElementById('message');
  const details = document.getElementById('details');

  // What the tests and the curious read.
  const state = window.tavrel = {
    state: 'loading', virtualRun, refreshes: [], stdout: '', stderr: '', exitStatus: null,
    audio: { state: 'none', kind: 'none', peak: 0, underruns: 0, noSound: false, gain: 1,
             players: 0 },
    timings: {}, presentedNumber: -1, paused: false, unfetched: [], powerOns: 0,
    programsAlive: 0, keysToMachine: 0,
    sync: { pictures: 0, totalLateMs: 0, mostLateMs: 0 },
    osd: { helpShown: false, volumePercent: 100, muted: false },
    screenshots: [], textScreen: () => '',
  };

  const sound = tavrelPage.createSound(state, () => { activity = performance.now(); });
  const drawing = tavrelPage.createDrawing(screen);
  const overlay = tavrelPage.createOverlay(document.getElementById('osd'),
                                           document.getElementById('no-sound'));
  let program = null;       // the running instance, a fresh one for every power-on
  let pendingPlan = null;   // a power-on under way, until its instance runs
  let generation = 0;       // counts power-ons: one given up for a later one never plays
  let keys = [];
  let ended = false;
  let activity = -1e9;      // the page's time of the last pause, step, seek or volume change
  let screenshotNumber = 1;
  let pausedBeforeDrag = null;  // while the timeline is dragged: whether to stay paused after

  function pause(paused, atNs) {
    sound.pause(paused, atNs);
    state.paused = paused;
    activity = performance.now();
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
  // a click on its button only. lines, when given, are shown under the text.
  function show(text, button, action, below = false, lines = '') {
    message.textContent = text;
    details.textContent = lines;
    details.hidden = lines === '';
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

  // --- pictures, the display and the bar ---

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

  const lengthS = () => (program ? program._web_show_length_s() : 0);

  // What the display and the bar show, from the presented picture.
  function view() {
    const presented = state.presentedNumber >= 0;
    return {
      paused: state.paused || state.state === 'ended',
      ended: state.state === 'ended',
      timeS: presented ? program._web_presented_time_ns() / 1e9 : 0,
      refresh: Math.max(0, state.presentedNumber),
      lengthS: lengthS(),
      lastRefresh: Math.floor(lengthS() * REFRESHES_PER_SECOND),
      volumePercent: state.osd.volumePercent,
      muted: state.osd.muted,
      noSound: state.audio.noSound,
      helpShown: state.osd.helpShown,
      // The bar beneath the control bar need not fade in and out.
      sinceActivityS: controls.shown() ? 1e9 : (performance.now() - activity) / 1000,
    };
  }

  function drawDisplay() {
    // A power-on under way keeps the display of the one before until it shows a picture.
    if (virtualRun || !program || state.presentedNumber < 0 || !drawing.hasPicture() ||
        (state.state !== 'playing' && state.state !== 'ended')) {
      if (state.state !== 'playing' && state.state !== 'ended') overlay.hide();
      return;
    }
    const frame = drawing.frame(program);
    const look = view();
    overlay.draw(program, frame, look);
    controls.place(frame, overlay.barHeight(frame));
    controls.update(look);
  }

  function onFrame() {
    if (state.state === 'playing') {
      sound.follow();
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
    drawDisplay();
    requestAnimationFrame(onFrame);
  }

  function textScreen() {
    return program ? programText(program._web_text_screen()) : '';
  }

  function programText(at) {
    let text = '';
    for (let i = at; program.HEAPU8[i] !== 0; i++) text += String.fromCharCode(program.HEAPU8[i]);
    return text;
  }

  // --- power-on and the end ---

  function play(plan) {
    notice.hidden = true;
    ended = false;
    state.paused = false;
    keys = [];
    state.refreshes = [];
    // A seek's run prints only what is new: what the show printed stays the start's.
    if (!plan || plan.playAgain) state.stdout = state.stderr = '';
    state.exitStatus = null;
    state.presentedNumber = -1;
    state.sync = { pictures: 0, totalLateMs: 0, mostLateMs: 0 };
    if (!virtualRun) {
      sound.start(plan !== null);
      state.timings.showStart = performance.now();
    }
    state.state = 'playing';
    state.powerOns++;
    if (plan) activity = performance.now();
    program.callMain([]);
  }

  // The player's step, jump or play again: a fresh power-on that runs to its target.
  async function seek(plan) {
    sound.stop();
    await powerOnAndPlay(plan);
  }

  // A fresh instance; one that cannot be had (the page lost its server, say) is said on the
  // page. A power-on asked for while one is under way replaces it.
  async function powerOnAndPlay(plan) {
    const mine = ++generation;
    pendingPlan = plan;
    let instance;
    try {
      instance = await powerOn(plan);
    } catch (error) {
      if (mine !== generation) return;
      state.state = 'failed';
      show('The show cannot start here: ' + error);
      return;
    }
    if (mine !== generation) return;
    pendingPlan = null;
    program = instance;
    play(plan);
  }

  // A seek the page asks for: through the program, which hands over the keys typed so far;
  // while a power-on is under way, with the keys that one got.
  function seekTo(refresh, paused) {
    if (pendingPlan !== null || !program) {
      if (program) program.page.abandoned = true;
      seek({ target: refresh, paused: paused === 1 || (paused < 0 && state.paused),
             keys: pendingPlan ? pendingPlan.keys : [] });
      return;
    }
    program._web_seek_to(refresh, paused);
  }

  // The end: the last picture stays, paused, with the player's keys still working on it,
  // and the notice below it says why the show stopped when it did not simply end.
  function finish() {
    state.state = 'ended';
    state.paused = true;
    sound.stop();
    if (virtualRun) return;
    controls.show();
    let lines = '';
    if (state.exitStatus !== 0 && state.stdout.trim() !== '') {
      lines = state.stdout.trim().split('\n').slice(-8).join('\n');
    }
    if (state.unfetched.length) {
      lines += (lines ? '\n\n' : '') + state.unfetched.map(
        (file) => `Could not fetch data/${file.name} from the server (${file.reason}).`).join('\n');
    }
    show('The show has ended.', 'play again', () => {
      notice.hidden = true;
      state.timings.click = performance.now();
      sound.retry();
      powerOnAndPlay(null);
    }, true, lines);
  }

  // --- the page's own controls ---

  function playPause() {
    if (state.state === 'ended') {
      program._web_key_after_end(HOME);
      program._web_key_after_end(HOME | tavrelPage.RELEASED);
    } else if (state.state === 'playing') {
      keys.push(SPACE, SPACE | tavrelPage.RELEASED);
    }
  }

  function setVolume(percent, muted) {
    state.osd.volumePercent = Math.min(Math.max(Math.round(percent), 0), 100);
    state.osd.muted = muted;
    sound.setVolume(state.osd.volumePercent, muted);
    activity = performance.now();
  }

  function toggleMute() {
    // A page with no sound asks for it again: the press is the gesture it needs.
    if (state.audio.noSound) sound.retry();
    else setVolume(state.osd.volumePercent, !state.osd.muted);
  }

  function toggleHelp() {
    state.osd.helpShown = !state.osd.helpShown;
    activity = performance.now();
  }

  // The presented picture as a PNG download, named as the window's screenshots are.
  function screenshot() {
    if (!drawing.hasPicture()) return;
    const name = 'tavrel-' + String(screenshotNumber++).padStart(4, '0') + '.png';
    drawing.snapshot(...SCREENSHOT_SIZE).toBlob((blob) => {
      if (!blob) return;
      const address = URL.createObjectURL(blob);
      const link = document.createElement('a');
      link.href = address;
      link.download = name;
      document.body.appendChild(link);
      link.click();
      link.remove();
      setTimeout(() => URL.revokeObjectURL(address), 10000);
      state.screenshots.push(name);
    }, 'image/png');
  }

  const fullscreen = () => tavrelPage.toggleFullscreen(stage);

  const controls = tavrelPage.createControls(stage, document.getElementById('controls'), {
    playPause,
    seek: (refresh, final) => {
      if (state.state !== 'playing' && state.state !== 'ended') return;
      // Dragging shows the picture at the thumb, paused; letting go plays on from there
      // unless the player was paused before (the end counts as playing).
      if (pausedBeforeDrag === null) pausedBeforeDrag = state.state !== 'ended' && state.paused;
      if (!final) {
        seekTo(refresh, 1);
        return;
      }
      seekTo(refresh, pausedBeforeDrag ? 1 : 0);
      pausedBeforeDrag = null;
    },
    mute: toggleMute,
    volume: (percent) => setVolume(percent, false),
    help: toggleHelp,
    screenshot,
    fullscreen,
  });

  tavrelPage.listenForKeys((code) => {
    if (state.state === 'ended') return program._web_key_after_end(code) !== 0;
    if (state.state !== 'playing') return false;
    keys.push(code);
    state.keysToMachine++;
    return true;
  }, {
    fullscreen, screenshot, help: toggleHelp, mute: toggleMute, focus: controls.show,
    volume: (steps) => setVolume(state.osd.volumePercent + steps * VOLUME_STEP, false),
  });
  window.addEventListener('resize', drawing.invalidate);
  document.addEventListener('fullscreenchange', drawing.invalidate);
  screen.addEventListener('dblclick', fullscreen);
  document.getElementById('no-sound').addEventListener('click', (event) => {
    event.stopPropagation();
    sound.retry();
  });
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
      play(null);
      return;
    }
    show('tavrel', 'click to start', () => {
      state.timings.click = performance.now();
      sound.makeContext();
      controls.enable();
      play(null);
    }, false, programText(program._web_key_hint()));
  }

  load();
})(window.tavrelPage = window.tavrelPage || {});
