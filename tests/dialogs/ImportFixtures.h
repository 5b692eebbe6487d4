/*
 * Plays the user during an import: each call is recorded first and then answered by a callback or
 * a preset text, or, where none is set, by Yes, the offered default or OK. A test sets the answers
 * before the import starts and reads the recorded lists, or their total, afterwards.
 */
#pragma once
// The import's questions and boxes answered by a script, with what was asked recorded.
#include "dialogs/ImportRun.h"

#include <QStringList>

#include <functional>

namespace ImportFixtures {

class ScriptedAsker : public IImportAsker {
public:
    TImportAnswer Question(const QString &Text) override
    {
        questions << Text;
        return onQuestion ? onQuestion(Text) : TImportAnswer::Yes;
    }
    QString InputText(const QString &Title, const QString &Prompt, const QString &Default) override
    {
        inputs << Title + QLatin1Char('|') + Prompt + QLatin1Char('|') + Default;
        // The check is for null, not for empty, so a script can answer with an empty text by
        // setting inputText to "".
        return inputText.isNull() ? Default : inputText;
    }
    bool ErrorOkCancel(const QString &Text) override
    {
        okCancel << Text;
        return onOkCancel ? onOkCancel(Text) : true;
    }
    void Error(const QString &Text) override { errors << Text; }

    std::function<TImportAnswer(const QString &Text)> onQuestion; // empty: Yes
    std::function<bool(const QString &Text)> onOkCancel;          // empty: OK
    QString inputText;                                            // null: the default
    QStringList questions, inputs, okCancel, errors;
    // Zero means that the import ran through without a question, an input or an error box.
    int asked() const { return static_cast<int>(questions.size() + inputs.size() + okCancel.size() + errors.size()); }
};

} // namespace ImportFixtures
