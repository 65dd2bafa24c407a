// power_on.js - a fresh machine for every power-on: a new instance of the program with the
// data files in its folder, and the calls its host makes into the page.
'use strict';
(function (tavrelPage) {
  const DATA_FILES = [@TAVREL_WEB_DATA_LIST@];
  const DATA_FOLDER = '/data';

  async function fetchData() {
    const files = {};
    await Promise.all(DATA_FILES.map(async (name) => {
      try {
        const response = await fetch('data/' + name);
        if (response.ok) files[name] = new Uint8Array(await response.arrayBuffer());
      } catch (error) {
        // A file that cannot be had is missing, as on a disk without it.
      }
    }));
    return files;
  }

  // page: state (what the tests read), virtualRun, sound, takeKey() -> code or -1,
  // seek(plan) for a fresh power-on, powerOff(status), presentedTimeNs().
  tavrelPage.createPowerOn = function (page) {
    const state = page.state;
    let data = null;  // name -> bytes, fetched once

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
        seek: (target, paused, keptKeys) => {
          hooks.abandoned = true;
          setTimeout(() => page.seek({ target, paused, keys: keptKeys }), 0);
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
        if (data === null) data = await fetchData();
        fs.mkdir(DATA_FOLDER);
        for (const name of Object.keys(data)) fs.writeFile(DATA_FOLDER + '/' + name, data[name]);
      }
      fs.chdir(DATA_FOLDER);
      return instance;
    };
  };
})(window.tavrelPage = window.tavrelPage || {});
