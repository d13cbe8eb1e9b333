-- Headless Ardour session check of the VST3 module (run by scripts/ardour-check.sh
-- through ardour7-lua with the dummy backend). Arguments: the session folder, the
-- plugin's name. Prints each step; the last line is "ardour-check: PASS" or the
-- reason it failed.
local dir, plugName = arg[1], arg[2]
local name = "oeq-check"
local OUT = "Output level (dB)"

local function fail(msg)
	print("ardour-check: FAIL: " .. msg)
	quit()
end

-- The plugin's automation control of the parameter labelled `label`, found by the
-- label, since parameter indices mean different things for VST3 and LV2.
local function control(proc, label)
	local plug = proc:to_insert():plugin(0)
	for j = 0, plug:parameter_count() - 1 do
		if plug:parameter_is_control(j) and plug:parameter_is_input(j) and plug:parameter_label(j) == label then
			local c = proc:to_automatable():automation_control(
				Evoral.Parameter(ARDOUR.AutomationType.PluginAutomation, 0, j), false)
			if not c:isnil() then return c end
		end
	end
	return nil
end

local be = AudioEngine:set_backend("None (Dummy)", "", "")
if not be then fail("no dummy backend") end
be:set_device_name("Pink Noise")

local s = create_session(dir, name, 48000)
if not s then fail("cannot create a session in " .. dir) end
print("session created at " .. Session:nominal_sample_rate() .. " Hz")

local track = Session:new_audio_track(2, 2, nil, 1, "EQ", -1, ARDOUR.TrackMode.Normal, true):front()
if not track then fail("no track") end
print("stereo track: " .. track:name())

local proc = ARDOUR.LuaAPI.new_plugin(Session, plugName, ARDOUR.PluginType.VST3, "")
if proc:isnil() then fail("VST3 plugin '" .. plugName .. "' not found") end
if track:add_processor_by_index(proc, 0, nil, true) ~= 0 then fail("cannot insert the plugin") end
print("inserted: " .. proc:display_name() .. " (" .. proc:to_insert():type() .. ")")

local plug = proc:to_insert():plugin(0)
local n = 0
for j = 0, plug:parameter_count() - 1 do
	if plug:parameter_is_control(j) and plug:parameter_is_input(j) then
		n = n + 1
		local _, pd = plug:get_parameter_descriptor(j, ARDOUR.ParameterDescriptor())
		print(string.format("  parameter %-22s %g .. %g", '"' .. plug:parameter_label(j) .. '"', pd[2].lower, pd[2].upper))
	end
end
print("parameters: " .. n)
if n ~= 17 then fail("expected 17 parameters (16 and the bypass), found " .. n) end

local out = control(proc, OUT)
if not out then fail("no automation control for " .. OUT) end
out:set_value(-6, PBD.GroupControlDisposition.NoGroup)
local v = out:get_value()
print(string.format("output level set to -6, reads %g", v))
if math.abs(v + 6) > 1e-6 then fail("output level reads " .. v) end

-- A range change in the blocks that follow: the plugin asks for a text rescan, which
-- the bridge passes on at Ardour's next main-thread call.
local range = control(proc, "Range (unit version)")
if not range then fail("no control for the range") end
range:set_value(2, PBD.GroupControlDisposition.NoGroup)

-- The host's bypass: Ardour drives the parameter flagged as bypass from its own
-- processor switch, so the plugin stays in the signal path with its latency.
local bypass = control(proc, "Bypass")
if not bypass then fail("no control for Bypass") end
proc:to_insert():enable(false)
print(string.format("processor switched off: Bypass reads %g, plugin still active: %s",
	bypass:get_value(), tostring(proc:active())))
if bypass:get_value() ~= 1 then fail("the host's switch did not set Bypass") end
proc:to_insert():enable(true)
print(string.format("processor switched on: Bypass reads %g", bypass:get_value()))
if bypass:get_value() ~= 0 then fail("Bypass stays on") end

Session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
sleep(1)
Session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
sleep(0.2)
print("rolled 1 s, transport at sample " .. Session:transport_sample())
if Session:transport_sample() <= 0 then fail("the transport did not roll") end

Session:save_state("", false, false, false, false, false)
-- Lua holds shared pointers to the session's objects: let them go before closing, or
-- the engine cannot shut the session's graph down.
track, proc, plug, out, range, bypass = nil, nil, nil, nil, nil, nil
collectgarbage()
close_session()
print("saved and closed")

if not load_session(dir, name) then fail("cannot reload the session") end
track = Session:route_by_name("EQ")
if track:isnil() then fail("track lost on reload") end
proc = track:nth_plugin(0)
if proc:isnil() then fail("plugin lost on reload") end
out = control(proc, OUT)
if not out then fail("no control after reload") end
v = out:get_value()
print(string.format("after reload: %s, output level %g", proc:display_name(), v))
if math.abs(v + 6) > 1e-6 then fail("output level after reload is " .. v) end

if track:remove_processor(proc, nil, true) ~= 0 then fail("cannot remove the plugin") end
proc = nil
if not track:nth_plugin(0):isnil() then fail("plugin still there after removal") end
print("plugin removed")
track, out = nil, nil
collectgarbage()
close_session()
print("ardour-check: PASS")
quit()
