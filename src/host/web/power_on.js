// power_on.js - a fresh machine for every power-on: a new instance of the program with the
// data files in its folder, and the calls its host makes into the page.
'use strict';
(function (tavrelPage) {
  const DATA_FILES = [@TAVREL_WEB_DATA_LIST@];
  const DATA_FOLDER = '/data';

  // The data files beside the page; one that cannot be had is missing, as on a disk without
  // it, and is named in `unfetched` with the reason.
  async function fetchData(unfetched) {
    const files = {};
    await Promise.all(DATA_FILES.map(async (name) => {
      try {
        const response = await fetch('data/' + name);
        if (response.ok) {
          files[name] = new Uint8Array(await response.arrayBuffer());
        } else {
          unfetched.push({ name, reason: ('HTTP ' + response.status + ' ' +
                                          response.statusText).trim() });
        }
      } catch (error) {
        unfetched.push({ name, reason: String(error.message || error) });
      }
    }));
    unfetched.sort((a, b) => a.name.localeCompare(b.name));
    return files;
  }

  // page: state (what the tests read), virtualRun, sound, takeKey() -> code or -1,
  // seek(plan) for a fresh power-on, powerOff(status), pause(paused, atNs),
  // presentedTimeNs().
  tavrelPage.createPowerOn = function (page) {
    const state = page.state;
    let data = null;  // name -> bytes, fetched once
    const consoleWrites = [];
    // Counts the instances still in memory: a power-on that kept the one before alive shows.
    const gone = typeof FinalizationRegistry === 'function'
      ? new FinalizationRegistry(() => { state.programsAlive--; }) : null;

    // What one power-on calls; a power-on given up for a fresh one reaches none of it.
    function makeHooks(plan) {
      const hooks = {
        virtualRun: page.virtualRun, plan, abandoned: false,
        showClockNs: page.sound.showClockNs,
        takeKey: page.takeKey,
        openAudio: page.sound.opened,
        closeAudio: page.sound.stop,
        audio: (samples) => page.sound.push(new Int16Array(samples)),
        refreshSeen: (number, graphics, high, low) => {
          const hash = high.toString(16).padStart(8, '0') + low.toString(16).padStart(8, '0');
          state.refreshes.push(number + ' ' + (graphics ? 'graphics' : 'text') + ' ' + hash);
        },
        powerOff: page.powerOff,
        pause: (paused) => page.pause(paused, page.presentedTimeNs()),
        seek: (target, paused, playAgain, keptKeys) => {
          hooks.abandoned = true;
          setTimeout(() => page.seek({ target, paused, playAgain, keys: keptKeys }), 0);
        },
        // What the program printed, write by write, kept across power-ons; a write is shown
        // unless an earlier power-on showed it already.
        consoleWrites: () => consoleWrites,
        console: (index, text, shown) => {
          if (!shown) return;
          consoleWrites.length = index;
          consoleWrites.push(text);
          state.stdout += text;
        },
        seekReached: (timeNs, paused) => {
          page.sound.seekReached(timeNs);
          if (paused) page.pause(true, timeNs);
        },
      };
      return hooks;
    }

    // A fresh machine: a new instance of the program, its memory as at power-on, working in
    // the data folder. plan is a seek's target and keys, or null for a plain start.
    return async function powerOn(plan = null) {
      const instance = await createTavrel({
        page: makeHooks(plan),
        print: (line) => { state.stdout += line + '\n'; },
        printErr: (line) => { state.stderr += line + '\n'; },
      });
      const fs = instance.FS;
      if (!fs.analyzePath(DATA_FOLDER).exists) {
        if (data === null) data = await fetchData(state.unfetched);
        fs.mkdir(DATA_FOLDER);
        for (const name of Object.keys(data)) fs.writeFile(DATA_FOLDER + '/' + name, data[name]);
      }
      fs.chdir(DATA_FOLDER);
      if (gone) {
        state.programsAlive++;
        gone.register(instance, null);
      }
      return instance;
    };
  };
})(window.tavrelPage = window.tavrelPage || {});
