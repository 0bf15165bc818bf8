// pulse_server — the tests' private PulseAudio server (PulseServer) for test programs that are not
// written in C++. It starts the server and prints its address, the value for PULSE_SERVER, on a
// line of its own; it then answers requests read line by line from its standard input, and stops
// the server when that input ends.
//
//   pulse_server [sink name]
//
// Request "sink-inputs": a line with the number of streams playing to the server, followed by one
// line per stream as `pactl list short sink-inputs` gives it; "-1" alone when the server cannot be
// asked. When the server does not start, its log goes to standard error and the exit code is 1;
// any other request ends it with exit code 2.
#include "PulseServer.h"

#include <QCoreApplication>

#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    PulseServer server(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("ulvenna_test"));
    if (!server.Start()) {
        std::fprintf(stderr, "pulse_server: the server did not start:\n%s\n", qPrintable(server.Log()));
        return 1;
    }
    std::cout << server.Address().toStdString() << std::endl;
    for (std::string request; std::getline(std::cin, request);) {
        if (request == "sink-inputs") {
            const std::optional<QStringList> inputs = server.SinkInputs();
            std::cout << (inputs ? inputs->size() : -1) << '\n';
            for (const QString& input : inputs.value_or(QStringList()))
                std::cout << input.toStdString() << '\n';
        } else {
            std::fprintf(stderr, "pulse_server: unknown request: %s\n", request.c_str());
            return 2;
        }
        std::cout.flush();
    }
    server.Stop();
    return 0;
}
