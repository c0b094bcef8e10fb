// The demo page: one card per function of `brelt` and per call of `app`,
// each showing what its call answered. The sample site (server address,
// folders, content items) comes from the demo server's catalogue.js, which
// scripts/demo.sh writes at start time. With ?auto=1 the page runs every card
// in turn by itself and reports each card's state to the server as
// /demo-result/<card>?state=ok|failed|unavailable|skipped, then /demo-done.
(function () {
  'use strict';
  var query = new URLSearchParams(location.search);
  var server = query.get('server') || '';
  var auto = query.get('auto') === '1';
  var site = null;
  var TYPES = ['room', 'furniture', 'texture', 'sroom'];
  var INDEX_KEYS = {room: 'tkRoomCache', furniture: 'tkFurnitureCache', texture: 'tkTextureCache',
                    sroom: 'tkApartmentCache'};
  var cards = [];
  var savedText = null;

  // ---- showing results ----
  function element(tag, className, text) {
    var node = document.createElement(tag);
    if (className) node.className = className;
    if (text !== undefined) node.textContent = text;
    return node;
  }
  function Output(node) { this.node = node; }
  Output.prototype.clear = function () { this.node.textContent = ''; };
  Output.prototype.text = function (text, className) {
    this.node.appendChild(element('pre', className, text));
  };
  Output.prototype.error = function (text) { this.text(text, 'error'); };
  // rows: arrays of texts or of {text, className}
  Output.prototype.table = function (heads, rows) {
    var table = element('table');
    var head = element('tr');
    heads.forEach(function (h) { head.appendChild(element('th', '', h)); });
    table.appendChild(head);
    rows.forEach(function (row) {
      var tr = element('tr');
      row.forEach(function (cell) {
        if (cell && typeof cell === 'object') tr.appendChild(element('td', cell.className, cell.text));
        else tr.appendChild(element('td', '', String(cell)));
      });
      table.appendChild(tr);
    });
    this.node.appendChild(table);
  };
  function yesNo(value) {
    if (value === null || value === undefined) return {text: '?', className: ''};
    return value ? {text: 'yes', className: 'yes'} : {text: 'no', className: 'no'};
  }
  function answerText(r) { return (r.suc ? 'suc ' : 'failed ') + (typeof r.info === 'string' ? r.info : JSON.stringify(r.info)); }

  // ---- calling the native functions ----
  // A promise of the callback's answer; rejected when the call throws or no
  // answer comes within `seconds` (0: wait as long as it takes).
  function answer(start, seconds) {
    return new Promise(function (resolve, reject) {
      var timer = seconds === 0 ? null : setTimeout(function () {
        reject(new Error('no answer within ' + (seconds || 60) + ' s'));
      }, (seconds || 60) * 1000);
      try {
        start(function (r) { clearTimeout(timer); resolve(r); });
      } catch (e) {
        clearTimeout(timer);
        reject(e);
      }
    });
  }
  function pause(ms) { return new Promise(function (resolve) { setTimeout(resolve, ms); }); }
  // Whether a file exists, through readFromFile; null when that cannot be told.
  function exists(path) {
    return answer(function (done) { brelt.readFromFile(path, done); }, 20)
        .then(function (r) { return r.suc; }, function () { return null; });
  }
  function inCache(type, uuid) {
    try { return brelt.isInCache(type, uuid); } catch (e) { return null; }
  }
  function index(type) {
    var value = localStorage.getItem(INDEX_KEYS[type]);
    return value === null ? '(not set)' : (value === '' ? '(empty)' : value);
  }
  function items(type) { return site ? site.items[type] : []; }

  // ---- the cards ----
  function card(name, what, run, options) {
    var node = element('section', 'card');
    var title = element('h2');
    var code = element('code', '', name);
    var state = element('span', 'state', 'not run');
    title.appendChild(code);
    title.appendChild(state);
    node.appendChild(title);
    node.appendChild(element('p', 'what', what));
    var button = element('button', '', 'Run');
    node.appendChild(button);
    var result = element('div', 'result');
    node.appendChild(result);
    document.getElementById('cards').appendChild(node);
    var entry = {name: name, state: 'not run', options: options || {}};
    function setState(value, text) {
      entry.state = value;
      state.className = 'state ' + value;
      state.textContent = text || value;
    }
    entry.run = function () {
      var out = new Output(result);
      out.clear();
      setState('running', 'running...');
      button.disabled = true;
      return Promise.resolve().then(function () { return run(out); }).then(function (ok) {
        setState(ok ? 'ok' : 'failed');
      }, function (e) {
        var message = e && e.message ? e.message : String(e);
        out.error(message);
        setState(/is not available in this build/.test(message) ? 'unavailable' : 'failed',
                 /is not available in this build/.test(message) ? 'not available' : 'failed');
      }).then(function () { button.disabled = false; return entry.state; });
    };
    button.onclick = entry.run;
    cards.push(entry);
  }

  card('brelt.download', 'Fetches the sample items of each type from the server, unpacks them into the --dir folder ' +
       'and keeps a copy in the cache folder of the type.', function (out) {
    var ok = true;
    return TYPES.reduce(function (previous, type) {
      return previous.then(function () {
        var data = items(type).map(function (item) { return {uuid: item.uuid}; });
        return answer(function (done) {
          brelt.download(site.contentPath[type], {type: type, data: data}, done);
        }, 120).then(function (r) {
          ok = ok && r.suc;
          out.text(type + ': ' + answerText(r));
          return Promise.all(items(type).map(function (item) {
            return Promise.all(item.files.map(function (file) { return exists(site.dir + '/' + file); }))
                .then(function (found) {
                  return [item.name, item.files.map(function (file, i) {
                    return file + (found[i] === null ? '' : (found[i] ? ' \u2713' : ' missing'));
                  }).join(', '), yesNo(inCache(type, item.uuid))];
                });
          })).then(function (rows) {
            out.table(['item', 'files in --dir', 'cached'], rows);
            out.text('index ' + INDEX_KEYS[type] + ' in localStorage: ' + index(type));
          });
        });
      });
    }, Promise.resolve()).then(function () { return ok; });
  });

  card('brelt.isInCache', 'Asks for each sample item whether the cache of its type holds it.', function (out) {
    var rows = [];
    var ok = true;
    TYPES.forEach(function (type) {
      items(type).forEach(function (item) {
        var cached = brelt.isInCache(type, item.uuid);
        ok = ok && cached === true;
        rows.push([type, item.name, yesNo(cached)]);
      });
    });
    out.table(['type', 'item', 'in cache'], rows);
    return ok;
  });

  card('brelt.updateCache', 'Rebuilds the index of each type in localStorage from its cache folder when the index ' +
       'is missing, and says when it needs no rebuild.', function (out) {
    var ok = true;
    return TYPES.reduce(function (previous, type) {
      return previous.then(function () {
        return answer(function (done) { brelt.updateCache(type, done); }).then(function (r) {
          ok = ok && r.suc;
          out.text(type + ': ' + answerText(r).replace(/\s+/g, ' '));
        });
      });
    }, Promise.resolve()).then(function () { return ok; });
  });

  card('brelt.delInvalidCache', 'Removes the last texture item from the cache and from the texture index ' +
       '(no answer comes back: the card then asks isInCache).', function (out) {
    var list = items('texture');
    var item = list[list.length - 1];
    out.text('index before: ' + index('texture'));
    brelt.delInvalidCache('texture', [item.uuid]);
    var waited = 0;
    function check() {
      if (inCache('texture', item.uuid) === false && index('texture').indexOf(item.uuid) < 0) return true;
      if (waited >= 10000) return false;
      waited += 200;
      return pause(200).then(check);
    }
    return Promise.resolve(check()).then(function (gone) {
      out.table(['item', 'still in cache'], [[item.name, yesNo(inCache('texture', item.uuid))]]);
      out.text('index after: ' + index('texture'));
      return gone;
    });
  });

  card('brelt.RTUpdateCheck', 'Compares the server\'s version.list of the newer release with the installed one ' +
       'and lists the files to fetch.', function (out) {
    return answer(function (done) { brelt.RTUpdateCheck(done); }).then(function (r) {
      out.text(answerText(r));
      if (r.updatelist) {
        try {
          var list = JSON.parse(r.updatelist);
          var files = list.file && typeof list.file === 'object' ? list.file : {};
          out.table(['file to fetch', 'md5'], Object.keys(files).map(function (key) { return [key, files[key]]; }));
          out.text('from ' + list.downloadurl);
        } catch (e) {
          out.text(r.updatelist);
        }
      }
      return r.suc;
    });
  });

  card('brelt.updateRt', 'Fetches the files of the update list, starts the updater and closes brelt; ' +
       'run it by hand, after the update check.', function (out) {
    return answer(function (done) { brelt.updateRt(done); }, 300).then(function (r) {
      out.text(answerText(r));
      return r.suc;
    });
  }, {byHandOnly: true});

  card('brelt.upload', 'Packs the --dir folder into kvx_scene.zip and posts it with a text to the server, ' +
       'which answers with what it received.', function (out) {
    var data = JSON.stringify({scene: 'brelt demo', sent: new Date().toISOString()});
    return answer(function (done) { brelt.upload('/upload', data, done); }, 120).then(function (r) {
      out.text(answerText(r));
      return r.suc && /^received/.test(r.info);
    });
  });

  card('brelt.multiFileUpload', 'Sends the sample picture and render.json as one archive with form fields.',
       function (out) {
    var description = {description: {description: [{path: site.picture}, {path: site.dir + '/render.json'}]}};
    // Each field is sent as the JSON text of its value, which must be an object.
    var fields = {project: {name: 'brelt demo', author: 'demo page'}};
    return answer(function (done) {
      brelt.multiFileUpload('/upload', JSON.stringify(description), JSON.stringify(fields), done);
    }, 120).then(function (r) {
      out.text(answerText(r));
      return r.suc && /^received/.test(r.info);
    });
  });

  card('brelt.getRenderJson', 'Lists the "name" of every entry of render.json in the --dir folder.', function (out) {
    return answer(function (done) { brelt.getRenderJson(done); }).then(function (r) {
      var names = Array.isArray(r.info) ? r.info : [];
      out.table(['name'], names.map(function (name) { return [name]; }));
      if (!r.suc) out.error('no names');
      return r.suc;
    });
  });

  card('brelt.saveToFile', 'Saves a text with line breaks and non-ASCII letters as temp.json in the --dir folder.',
       function (out) {
    var text = '{"saved by": "the brelt demo", "at": "' + new Date().toISOString() + '",\n' +
               ' "letters": "\u00e9\u00fc\u00df \u4e2d\u6587"}\n';
    return answer(function (done) { brelt.saveToFile(text, done); }).then(function (r) {
      out.text(answerText(r));
      if (r.suc) savedText = text;
      out.text(text);
      return r.suc;
    });
  });

  card('brelt.readFromFile', 'Reads temp.json back from the --dir folder and compares it with the saved text.',
       function (out) {
    return answer(function (done) { brelt.readFromFile(site.dir + '/temp.json', done); }).then(function (r) {
      out.text(r.suc ? r.info : answerText(r));
      var same = savedText === null || r.info === savedText;
      out.text(savedText === null ? 'nothing saved in this session to compare with'
                                  : (same ? 'the same as the saved text' : 'differs from the saved text'),
               same ? '' : 'error');
      return r.suc && same;
    });
  });

  card('brelt.KVCurl', 'Runs the curl program with an argument list of the page: a header with blanks and the ' +
       'server\'s hello.txt.', function (out) {
    var args = ['-s', '-H', 'X-Demo: sent by the demo page', server + '/hello.txt'];
    out.text('curl ' + args.map(function (a) { return /\s/.test(a) ? '"' + a + '"' : a; }).join(' '));
    return answer(function (done) { brelt.KVCurl(args, done); }).then(function (r) {
      out.text(r.info, r.suc ? '' : 'error');
      return r.suc;
    });
  });

  card('brelt.openLinkOtherBrowser', 'Opens the server\'s hello page in the desktop\'s default web browser ' +
       '(no answer comes back).', function (out) {
    var address = server + '/hello.html';
    brelt.openLinkOtherBrowser(address);
    out.text('handed to the default browser: ' + address);
    return true;
  });

  card('brelt.chooseFile', 'Opens the file chooser and shows the chosen path (nothing comes back when it is ' +
       'cancelled).', function (out) {
    out.text('waiting for a choice...');
    return answer(function (done) { brelt.chooseFile(done); }, 0).then(function (path) {
      out.clear();
      out.text('chosen: ' + path);
      return typeof path === 'string' && path.length > 0;
    });
  });

  function onDemoEcho() { return true; }
  card('app.setMessageCallback', 'Registers a function for messages named "demo.echo" from the browser.',
       function (out) {
    var returned = app.setMessageCallback('demo.echo', onDemoEcho);
    out.text('registered; returned ' + String(returned));
    return true;
  });

  card('app.sendMessage', 'Sends the message "demo.hello" with a list of values to the browser process.',
       function (out) {
    var values = ['from the demo page', 1, 2.5, true, [3]];
    app.sendMessage('demo.hello', values);
    out.text('sent demo.hello ' + JSON.stringify(values));
    return true;
  });

  card('app.removeMessageCallback', 'Removes the function registered for "demo.echo" (true when there was one).',
       function (out) {
    var removed = app.removeMessageCallback('demo.echo');
    out.text('returned ' + String(removed));
    return removed === true;
  });

  // ---- running everything ----
  function report(path) { new Image().src = server + path; }
  function runAll() {
    return cards.reduce(function (previous, entry) {
      return previous.then(function () {
        if (entry.options.byHandOnly) return 'skipped';
        return entry.run();
      }).then(function (state) {
        if (auto) report('/demo-result/' + entry.name + '?state=' + state);
      });
    }, Promise.resolve()).then(function () { if (auto) report('/demo-done'); });
  }
  document.getElementById('run-all').onclick = runAll;
  document.getElementById('popup').onclick = function () {
    window.open('popup.html', 'demo-popup', 'width=420,height=240');
  };

  function siteState(text, missing) {
    var node = document.getElementById('site-state');
    node.textContent = text;
    node.className = missing ? 'missing' : '';
  }
  if (!server) {
    siteState('No demo server was named (?server=...): start the demo with scripts/demo.sh.', true);
    return;
  }
  var catalogue = document.createElement('script');
  catalogue.src = server + '/demo/catalogue.js';
  catalogue.onload = function () {
    site = window.demoSite;
    siteState('Server ' + server + ', --dir ' + site.dir + ', --appdata ' + site.appdata + '.');
    if (auto) runAll();
  };
  catalogue.onerror = function () {
    siteState('The demo server ' + server + ' does not answer: start the demo with scripts/demo.sh.', true);
  };
  document.head.appendChild(catalogue);
})();
