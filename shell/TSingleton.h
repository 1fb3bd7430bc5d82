// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One lazily created heap instance per service class (framework, fonts,
// sound, score database, timer). Each service derives from TSingleton<T>
// and is reached only through GetInstance; DestroyInstance deletes it, and
// the next GetInstance builds a fresh one.
template <class T>
class TSingleton
{
public:
    virtual ~TSingleton() {}

    static T* GetInstance()
    {
        if (instance == nullptr)
            instance = new T();
        return instance;
    }

    static void DestroyInstance()
    {
        delete instance;
        instance = nullptr;
    }

private:
    inline static T* instance = nullptr;
};
