function err = expect_error(call, id, text)
  % Checks that call() ends with error identifier id and a message that ends
  % with text (Octave puts "name: " in front of a MEX file's message).
  try
    call();
  catch err
    assert(strcmp(err.identifier, id), 'expected identifier %s, got "%s" (%s)', id, err.identifier, err.message);
    if nargin > 2
      m = err.message;
      ok = numel(m) >= numel(text) && strcmp(m(end - numel(text) + 1:end), text);
      assert(ok, 'expected a message ending "%s", got "%s"', text, m);
    end
    return;
  end
  error('test:noError', 'expected error %s, but the call succeeded', id);
end
