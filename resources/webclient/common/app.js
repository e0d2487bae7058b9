// Built-in web client: start page and the password page that mails link to.
(function () {
  "use strict";
  var text = JSON.parse(document.getElementById("texts").textContent);
  var home = document.getElementById("home");
  var reset = document.getElementById("reset");
  var message = document.getElementById("message");

  function show(el, on) { el.hidden = !on; }
  function say(t, ok) {
    message.textContent = t;
    message.className = ok ? "message ok" : "message error";
    show(message, true);
  }

  function startPage() {
    show(home, true);
    var status = document.getElementById("status");
    fetch("/api", { cache: "no-store" })
      .then(function (r) { status.textContent = r.ok ? text.online : text.offline; })
      .catch(function () { status.textContent = text.offline; });
  }

  function resetPage() {
    show(reset, true);
    var params = new URLSearchParams(window.location.search);
    var token = params.get("token");
    var form = document.getElementById("reset-form");
    if (!token) { show(form, false); say(text.noToken, false); return; }
    var user = params.get("username");
    if (user) { document.getElementById("username").textContent = user; }
    form.addEventListener("submit", function (ev) {
      ev.preventDefault();
      var pw = document.getElementById("new-password").value;
      var again = document.getElementById("confirm-password").value;
      if (pw !== again) { say(text.mismatch, false); return; }
      var button = document.getElementById("save");
      button.disabled = true;
      fetch("/api/user_password/" + encodeURIComponent(token), {
        method: "PATCH",
        headers: { "Content-Type": "application/json" },
        body: JSON.stringify({ new_password: pw })
      }).then(function (r) {
        if (r.ok) { show(form, false); say(text.done, true); return; }
        return r.json().then(function (body) {
          var detail = body && (body.message || body.detailedmessage);
          say(detail ? text.failed + " " + detail : text.failed, false);
        }, function () { say(text.failed, false); });
      }).catch(function () {
        say(text.offline, false);
      }).then(function () { button.disabled = false; });
    });
  }

  if (window.location.pathname.replace(/\/+$/, "") === "/reset-password") resetPage(); else startPage();
})();
