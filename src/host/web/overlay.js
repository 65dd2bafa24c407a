// overlay.js - the on-screen display over the picture: the program lays it out and draws it
// (the same description as the window's), the page puts it on a canvas above the picture's
// frame, never into the picture. Over its "no sound" sign lies a button that asks again.
'use strict';
(function (tavrelPage) {
  const LINES_PER_SCALE = 480;  // the display's text is blown up once every this many lines
  // The "no sound" sign's box in the display's own pixels at its smallest: 8 px from the top
  // right, "no sound" in 8 x 16 glyphs with 4 px around.
  const SIGN = { margin: 8, width: 8 * 8 + 8, height: 16 + 8 };

  // overlay: the display's canvas; signButton: the button over the sign.
  tavrelPage.createOverlay = function (overlay, signButton) {
    const overlayContext = overlay.getContext('2d');
    let placed = '';  // where the display was put last

    // Draws the display for `look` (what it shows: paused, timeS, refresh, volumePercent,
    // muted, noSound, helpShown, sinceActivityS) over the frame at x, y, width, height of the
    // page's canvas, in device pixels. The display is laid out at a fraction of the frame's
    // size and blown up by whole pixels, as the window's is at its full size.
    function draw(program, frame, look) {
      const ratio = window.devicePixelRatio || 1;
      const blowUp = Math.max(1, Math.floor(frame.height / LINES_PER_SCALE));
      const width = Math.max(1, Math.round(frame.width / blowUp));
      const height = Math.max(1, Math.round(frame.height / blowUp));
      const changed = program._web_osd(look.paused ? 1 : 0, look.timeS, look.refresh,
                                       look.volumePercent, look.muted ? 1 : 0,
                                       look.noSound ? 1 : 0, look.helpShown ? 1 : 0,
                                       look.sinceActivityS, width, height);
      // A fresh program's first drawing always counts as changed.
      if (changed) {
        if (overlay.width !== width || overlay.height !== height) {
          overlay.width = width;
          overlay.height = height;
        }
        const at = program._web_osd_rgba();
        const pixels = new Uint8ClampedArray(program.HEAPU8.buffer, at, width * height * 4);
        overlayContext.putImageData(new ImageData(pixels.slice(), width, height), 0, 0);
      }
      const place = [frame.x, frame.y, frame.width, frame.height].map((n) => n / ratio + 'px');
      if (place.join() !== placed) {
        placed = place.join();
        [overlay.style.left, overlay.style.top, overlay.style.width, overlay.style.height] = place;
      }
      overlay.hidden = false;

      signButton.hidden = !look.noSound;
      if (look.noSound) {
        const unit = blowUp / ratio;  // one pixel of the display, in the page's pixels
        const scale = Math.max(1, Math.floor(height / LINES_PER_SCALE)) * unit;
        const button = signButton.style;
        button.left = (frame.x / ratio + frame.width / ratio -
                       (SIGN.margin + SIGN.width) * scale) + 'px';
        button.top = (frame.y / ratio + SIGN.margin * scale) + 'px';
        button.width = SIGN.width * scale + 'px';
        button.height = SIGN.height * scale + 'px';
      }
    }

    // The bottom of the display's bar, in the page's pixels: the control bar covers it.
    function barHeight(frame) {
      const ratio = window.devicePixelRatio || 1;
      const blowUp = Math.max(1, Math.floor(frame.height / LINES_PER_SCALE));
      const scale = Math.max(1, Math.floor(Math.round(frame.height / blowUp) / LINES_PER_SCALE));
      return (4 + 3 + 4 + 16 + 4) * scale * blowUp / ratio;
    }

    return {
      draw, barHeight,
      hide: () => {
        overlay.hidden = true;
        signButton.hidden = true;
      },
    };
  };
})(window.tavrelPage = window.tavrelPage || {});
